# Publish/subscribe part of the DDS plug-in: the exported publisher, subscriber and
# most-recent-value subscriber factories of the four topics.
include(${PROJECT_SOURCE_DIR}/cmake/DdsPubSub.cmake)
brix_dds_pubsub(brixlcsif ${BRIXLCSIF_DESCRIPTION})
