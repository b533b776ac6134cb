// A test tool around the message writer and reader, so that scripts can
// hand messages to a real tosser and read back what it stored.
//
//   nodeward_netmail_probe write DIR TONAME FROMNAME TOADDR FROMADDR SUBJECT
//                                REPLYID ATTRIBUTE FLAGS PID BODY
//     writes one message ("-" stands for a null text) and prints its path;
//   nodeward_netmail_probe read PATH DEFAULTZONE
//     reads one message and prints its fields, one "name=value" a line:
//     texts in hexadecimal, addresses as zone:net/node.point, words in decimal.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netmail/address.h"
#include "netmail/msg_reader.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"

namespace {

const char* textArg(const char* arg) {
  return std::strcmp(arg, "-") == 0 ? nullptr : arg;
}

nw::FtnAddress addressArg(const char* arg) {
  nw::FtnAddress address;
  nw::parseAddress(address, arg);
  return address;
}

void printHex(const char* name, const char* text) {
  std::printf("%s=", name);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    std::printf("%02x", *p);
  }
  std::printf("\n");
}

void printAddress(const char* name, const nw::FtnAddress& a) {
  std::printf("%s=%d:%d/%d.%d\n", name, a.zone, a.net, a.node, a.point);
}

int write(char** argv) {
  const char* path =
      nw::writeNetmail(textArg(argv[0]), textArg(argv[1]), textArg(argv[2]), addressArg(argv[3]),
                       addressArg(argv[4]), textArg(argv[5]), textArg(argv[6]),
                       static_cast<int>(std::strtol(argv[7], nullptr, 0)),
                       static_cast<int>(std::strtol(argv[8], nullptr, 0)), 0, textArg(argv[9]),
                       textArg(argv[10]), nw::openStream);
  nw::waitPastMsgSerials();
  if (!path) {
    std::printf("null\n");
    return 1;
  }
  std::printf("%s\n", path);
  return 0;
}

int read(char** argv) {
  unsigned char header[190];
  char toName[36], fromName[36], subject[72], msgId[nw::kMsgIdRoom], pid[nw::kPidRoom];
  nw::FtnAddress to, from;
  uint16_t attribute = 0, flags = 0;
  int result =
      nw::readNetmail(argv[0], header, toName, fromName, subject, msgId, pid, to, from, attribute,
                      flags, nw::openStream, static_cast<int16_t>(std::atoi(argv[1])));
  std::printf("result=%d\n", result);
  if (result != 0) return 1;
  printHex("toName", toName);
  printHex("fromName", fromName);
  printHex("subject", subject);
  printHex("msgId", msgId);
  printHex("pid", pid);
  printAddress("to", to);
  printAddress("from", from);
  std::printf("attribute=%u\nflags=%u\n", attribute, flags);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 13 && std::strcmp(argv[1], "write") == 0) return write(argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "read") == 0) return read(argv + 2);
  std::fprintf(stderr,
               "usage: %s write DIR TONAME FROMNAME TOADDR FROMADDR SUBJECT REPLYID "
               "ATTRIBUTE FLAGS PID BODY | read PATH DEFAULTZONE\n",
               argv[0]);
  return 2;
}
