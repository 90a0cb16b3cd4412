#include <app/pos/secondary_display.h>

namespace pos {

namespace {

std::shared_ptr<SecondaryDisplayService>& installed() {
  static std::shared_ptr<SecondaryDisplayService> service;
  return service;
}

}  // namespace

SecondaryDisplayService* SecondaryDisplayService::current() { return installed().get(); }

void SecondaryDisplayService::installForTesting(std::shared_ptr<SecondaryDisplayService> service) {
  installed() = std::move(service);
}

}  // namespace pos
