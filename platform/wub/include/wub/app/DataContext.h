// The application library's shared state of one application (its data points and
// their values). The utilities take it in their signatures only.
#pragma once

namespace wub::app {

class DataContext {
 public:
  DataContext();
  virtual ~DataContext();
};

}  // namespace wub::app
