#pragma once
// Automatic printing at checkout is the company profile's `autoPrintOnSale`;
// the printer pages switch it with this one small write, a patch of that key
// on the company row (read it with users::autoPrintOnSale).

namespace printing {

// True when the company row now holds `on`. Blocks on the store: run it off
// the UI thread.
bool setAutoPrintOnSale(bool on);

}  // namespace printing
