#pragma once

#include <app/store/record.h>

namespace store {

// The process-wide cart: cart line key -> cart line document, in insertion
// order. Filled and cleared by the selling screens on the UI thread.
class Cart {
 public:
  Cart() = delete;
  static Record& cart();
};

}  // namespace store
