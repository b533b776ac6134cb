#include "register/settings.h"

namespace nw {

void resetSettings() {
  settings.netmailDir = static_cast<const char*>(nullptr);
  settings.pointListPath = static_cast<const char*>(nullptr);
  settings.segmentListPath = static_cast<const char*>(nullptr);
  settings.ownAddress = FtnAddress();
  settings.coordAddress = kDefaultCoordAddress;
  settings.coordName = kDefaultCoordName;
  settings.attrLetters = kDefaultAttrLetters;
  settings.activeDays = kDefaultActiveDays;
  settings.logPath = static_cast<const char*>(nullptr);
}

}  // namespace nw
