// What may run on a Fast DDS listener thread of a participant, where the binding runs its
// asynchronous callbacks. Fast DDS 2.9 delivers a sample holding the participant's receiver lock,
// and making or deleting a reader or writer of that participant takes the same lock: on that
// thread it would wait for itself for ever, and every reader of the participant with it.
//
// - The binding marks the thread for the span of each callback dispatch (ListenerScope).
// - Making an entity of a marked participant fails at once (failIfOnListenerThread).
// - Deleting one is handed to the back-end's deletion thread (deleteOffListenerThread), which
//   runs the deletions in the order they were handed over, each as soon as the callback has
//   released the lock. Entities of other participants are made and deleted as anywhere else.
//
// Threads: every call is thread-safe; the marks are per thread. The deletion thread is started
// on the first hand-over and lives until the process exits, which waits for the deletions handed
// over before (so nothing is left in a participant at exit). A deletion holds shares of whatever
// it deletes through (DDS publisher, subscriber, participant), so those go after it.
#pragma once

#include <functional>
#include <string>

namespace eprosima::fastdds::dds {
class DomainParticipant;
}

namespace orv::dax::dds {

// True inside a ListenerScope of this participant on the calling thread.
bool onListenerThreadOf(const eprosima::fastdds::dds::DomainParticipant& participant);

// Marks the calling thread as running a callback of the participant's listener; scopes nest.
class ListenerScope {
 public:
  explicit ListenerScope(const eprosima::fastdds::dds::DomainParticipant& participant);
  ~ListenerScope();
  ListenerScope(const ListenerScope&) = delete;
  ListenerScope& operator=(const ListenerScope&) = delete;

 private:
  friend bool onListenerThreadOf(const eprosima::fastdds::dds::DomainParticipant& participant);

  const eprosima::fastdds::dds::DomainParticipant* m_participant;
  const ListenerScope* m_outer;
};

// Inside a callback of the participant, raises IllegalStateException "A DDS entity cannot be
// made inside a DDS callback of its participant: make entities outside the callback. Uri: <uri>"
// (also logged at ERROR); otherwise returns.
void failIfOnListenerThread(const eprosima::fastdds::dds::DomainParticipant& participant, const std::string& uri);

// Runs `deletion` at once, or on the deletion thread when the calling thread is inside a
// callback of the participant. An exception of a deletion run there is logged at ERROR.
void deleteOffListenerThread(const eprosima::fastdds::dds::DomainParticipant& participant,
                             std::function<void()> deletion);

}  // namespace orv::dax::dds
