#include "register/settings.h"

namespace nw {

void resetSettings() {
  // A freshly built value holds the defaults of the one definition.
  settings = Settings();
}

}  // namespace nw
