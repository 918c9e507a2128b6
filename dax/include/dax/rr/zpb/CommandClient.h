// What every command of a ZPB client does around its own request: send it and interpret the
// reply, on the client's loop thread for asynchronous commands, on the caller's thread for
// synchronous ones.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <boost/thread/concurrent_queues/queue_op_status.hpp>
#include <boost/thread/future.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/rr/qos/QoS.h"
#include "dax/rr/zpb/ReplyOutcome.h"
#include "dax/rr/zpb/ZpbPlatform.h"
#include "dax/rr/zpb/detail/ClientAsyncImpl.h"

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

struct EndSpan {
  const orv::dax::util::tracing::SpanPtr& span;
  ~EndSpan() {
    if (span) span->End();
  }
};

// Sends the request through the client's engine; the returned future holds the command's
// result, taken from the reply by `result`, or the failure the reply or the engine reports.
template <class Client, class TReq, class Result>
boost::future<bool> sendCommand(Client& client, TReq& request, const orv::dax::util::tracing::SpanPtr& span,
                                Result result) {
  using Reply = typename Client::Reply;
  orv::dax::future<Reply> reply = client.sendRequest(request, span);
  try {
    return reply.then(client.executor(), [result, span](orv::dax::future<Reply> done) -> bool {
      EndSpan end{span};
      const Reply r = done.get();
      raiseOnFailure(r.header());
      return result(r);
    });
  } catch (const boost::sync_queue_is_closed&) {
    // close() won the race after the request left.
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbClientAsyncImpl"), "ClientAsync closed");
    orv::dax::throw_exception(IllegalStateException("ClientAsync closed"));
  }
}

// The reply time of a synchronous client, in [0, 2147483647] ms.
inline int64_t replyTimeMs(const qos::QoSList& qos) {
  return std::min<int64_t>(std::max<int64_t>(orv::dax::util::getReplyTimeQoS(qos), 0), detail::kNoCallTimeoutMs);
}

// A synchronous command: sends the request, reads its reply on the calling thread, waiting
// at most replyTimeMs, and interprets it there. No other thread takes part in the call.
template <class Client, class TReq, class Result>
bool callCommand(Client& client, int64_t replyTimeMs, TReq& request, const orv::dax::util::tracing::SpanPtr& span,
                 Result result) {
  using Reply = typename Client::Reply;
  EndSpan end{span};
  orv::dax::future<Reply> reply = client.engine().call(request, span, std::chrono::milliseconds(replyTimeMs));
  if (!reply.is_ready()) {
    orv::dax::throw_exception(TimeoutException("timeout"));
  }
  const Reply r = reply.get();
  raiseOnFailure(r.header());
  return result(r);
}

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
