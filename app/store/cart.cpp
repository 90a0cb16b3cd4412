/*
 * Keeps one cart record, created empty on first use and shared by reference.
 */
#include <app/store/cart.h>

#include <QDebug>

namespace store {

Record& Cart::cart() {
  static Record c = Record::object();
  return c;
}

}  // namespace store
