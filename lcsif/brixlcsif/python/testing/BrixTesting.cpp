// _brix_testing: a recording middleware for the Python module tests. recordingDax() makes a
// middleware object (a pydaxcpp.Dax) that records every creation it is asked for, can be told
// to return null, and makes publishers and samples of the in-memory topic types of brixlcsif
// and toskstubif; its publishers record each publish's time-out and source timestamp.
// Subscribers, most-recent-value subscribers and clients are recorded and never made.
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "brixlcsif/memory/Types.h"
#include "dax/Dax.h"
#include "dax/DaxTypeTraits.h"
#include "dax/bindings/Gil.h"
#include "dax/ps/Publisher.h"
#include "toskstubif/memory/Types.h"

namespace py = pybind11;
using orv::dax::Dax;
using orv::dax::Uri;

namespace {

// Declared ahead because RecordingPublisher holds a pointer to it and calls recordPublish on it.
class RecordingDax;

// One publish as the middleware received it.
struct Publish {
  // The timeout's count in milliseconds.
  long long timeoutMs;
  // Empty for the publish overload that takes no source timestamp.
  std::optional<double> sourceTimestamp;
};

// T is the topic interface the core sees; Memory is the in-memory implementation that gets
// created.
template <class T, class Memory>
class RecordingPublisher final : public orv::dax::ps::Publisher<T> {
 public:
  // The shared pointer keeps the middleware alive as long as any of its publishers, so
  // recordPublish always has a target.
  explicit RecordingPublisher(std::shared_ptr<RecordingDax> dax) : m_dax(std::move(dax)) {}

  std::shared_ptr<T> createDataEntity() override { return std::make_shared<Memory>(); }
  std::shared_ptr<Dax> getDax() const override;
  void publish(const T&, const std::chrono::milliseconds& timeout) override;
  void publish(double sourceTimestamp, const T&, const std::chrono::milliseconds& timeout) override;
  void close() override {}
  // The instance is ignored; the new publisher records into the same middleware.
  std::unique_ptr<orv::dax::ps::InstancePublisher<T>> createInstancePublisher(const T&) override {
    return std::make_unique<RecordingPublisher>(m_dax);
  }

 private:
  std::shared_ptr<RecordingDax> m_dax;
};

class RecordingDax final : public Dax {
 public:
  using Record = std::tuple<std::string, std::string, std::string, std::string, std::size_t, Properties>;

  // Fills m_types for both libraries, so createPublisher and createDataEntity can serve any of
  // their topic names.
  RecordingDax() {
    addTypes(brixlcsif::memory::Types());
    addTypes(toskstubif::memory::Types());
  }

  std::string getWord() const override { return "rec"; }

  void* createPublisher(const std::string& libraryName, const std::string& name, const Uri& uri,
                        const PsQoSList& qos, const Properties& properties) override {
    // The request is recorded before the null check, so it shows up even when null is returned.
    // m_types.at throws std::out_of_range for a name that is not registered. shared_from_this
    // needs this object to be owned by a shared_ptr, which recordingDax ensures.
    if (!record("publisher", libraryName, name, uri.string(), qos.size(), properties)) return nullptr;
    return m_types.at(name).publisher(std::static_pointer_cast<RecordingDax>(shared_from_this()));
  }
  void* createSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                         const PsQoSList& qos, const Properties& properties) override {
    record("subscriber", libraryName, name, uri.string(), qos.size(), properties);
    return nullptr;
  }
  void* createMrvSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                            const PsQoSList& qos, const Properties& properties) override {
    record("mrvSubscriber", libraryName, name, uri.string(), qos.size(), properties);
    return nullptr;
  }
  void* createDataEntity(const std::string& libraryName, const std::string& name) override {
    // A data entity has no URI, QoS or properties, so it is recorded with "", 0 and none.
    if (!record("dataEntity", libraryName, name, "", 0, {})) return nullptr;
    return m_types.at(name).entity();
  }
  void* createClient(const std::string& libraryName, const std::string& name, const Uri& uri,
                     const RrQoSList& qos, const Properties& properties) override {
    record("client", libraryName, name, uri.string(), qos.size(), properties);
    return nullptr;
  }

  void setReturnNull(bool returnNull) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_returnNull = returnNull;
  }
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // recording.
  std::vector<Record> records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }
  std::vector<Publish> published() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
  }
  void recordPublish(const Publish& publish) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_published.push_back(publish);
  }

 private:
  // What the middleware makes of one topic type; results are the exact pointer types the
  // core casts back (Publisher<T>*, T*).
  struct Maker {
    // Takes the middleware so that each publisher records into the one that made it.
    std::function<void*(const std::shared_ptr<RecordingDax>&)> publisher;
    std::function<void*()> entity;
  };

  // The tuple is used only for its types: the fold calls addType once per Memory, in tuple order.
  template <class... Memory>
  void addTypes(std::tuple<Memory...>) {
    (addType<Memory>(), ...);
  }
  template <class Memory>
  void addType() {
    using T = typename decltype(std::declval<const Memory&>().clone())::element_type;
    // Keyed by the trait's name; a later type with the same name replaces the earlier entry.
    m_types[orv::dax::DaxTypeTraits<T, true>::name] = Maker{
        [](const std::shared_ptr<RecordingDax>& dax) -> void* {
          // The cast to Publisher<T>* comes before the conversion to void*, so the address is the
          // one a cast back to Publisher<T>* expects.
          return static_cast<orv::dax::ps::Publisher<T>*>(new RecordingPublisher<T, Memory>(dax));
        },
        []() -> void* { return static_cast<T*>(new Memory()); }};
  }

  bool record(const char* role, const std::string& libraryName, const std::string& name, const std::string& uri,
              std::size_t qos, const Properties& properties) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.emplace_back(role, libraryName, name, uri, qos, properties);
    // Reports whether the creation may go ahead; it is false while null-returning mode is on.
    return !m_returnNull;
  }

  std::map<std::string, Maker> m_types;
  // Mutable so that the const readers records() and published() can lock it too.
  mutable std::mutex m_mutex;
  bool m_returnNull = false;
  std::vector<Record> m_records;
  std::vector<Publish> m_published;
};

template <class T, class Memory>
std::shared_ptr<Dax> RecordingPublisher<T, Memory>::getDax() const {
  return m_dax;
}

template <class T, class Memory>
void RecordingPublisher<T, Memory>::publish(const T&, const std::chrono::milliseconds& timeout) {
  m_dax->recordPublish({timeout.count(), std::nullopt});
}

template <class T, class Memory>
void RecordingPublisher<T, Memory>::publish(double sourceTimestamp, const T&, const std::chrono::milliseconds& timeout) {
  m_dax->recordPublish({timeout.count(), sourceTimestamp});
}

}  // namespace

PYBIND11_MODULE(_brix_testing, m) {
  // Importing pydaxcpp registers the Dax class, which py::class_ on the next line needs as a
  // registered base.
  py::module_::import("pydaxcpp");
  py::class_<RecordingDax, Dax, std::shared_ptr<RecordingDax>>(m, "RecordingDax");
  m.def("recordingDax", [] { return orv::dax::bindings::gilFreeShared(std::make_shared<RecordingDax>()); },
        "A new recording middleware (word \"rec\")");
  // Bound as a free function, so Python passes the middleware as the first argument.
  m.def("setReturnNull", &RecordingDax::setReturnNull, "Make every creation return null (or not)");
  m.def("records", &RecordingDax::records,
        "Creations asked for, in order: (role, libraryName, name, uri, QoS count, properties)");
  m.def(
      "publishedTimeouts",
      [](const RecordingDax& dax) {
        std::vector<long long> timeouts;
        for (const auto& p : dax.published()) timeouts.push_back(p.timeoutMs);
        return timeouts;
      },
      "Time-out of each publish, in milliseconds");
  m.def(
      "publishedTimestamps",
      [](const RecordingDax& dax) {
        std::vector<std::optional<double>> stamps;
        for (const auto& p : dax.published()) stamps.push_back(p.sourceTimestamp);
        return stamps;
      },
      "Source timestamp of each publish (None when the binding stamps it)");
}
