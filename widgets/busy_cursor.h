// The busy cursor over the whole application while a guard lives. A click's
// run holds the window until it ends, so the pointer says so; the guard
// restores it on the way out, a failure included, so the cursor is back
// before the failure's box appears.
#pragma once

namespace posfilter {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace posfilter
