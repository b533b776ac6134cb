// A test tool around the message writer and reader, so that scripts can
// hand messages to a real tosser and read back what it stored.
//
//   nodeward_netmail_probe write DIR TONAME FROMNAME TOADDR FROMADDR SUBJECT
//                                REPLYID ATTRIBUTE FLAGS PID BODY
//     writes one message ("-" stands for a null text) and prints its path;
//   nodeward_netmail_probe read PATH DEFAULTZONE
//     reads one message and prints its fields, one "name=value" a line:
//     texts in hexadecimal, addresses as zone:net/node.point, words in decimal.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netmail/address.h"
#include "netmail/msg_reader.h"
#include "netmail/msg_writer.h"
#include "netmail/netmail_message.h"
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
  nw::NetmailMessage message;
  nw::setMsgText(message.toName, textArg(argv[1]));
  nw::setMsgText(message.fromName, textArg(argv[2]));
  message.toAddress = addressArg(argv[3]);
  message.fromAddress = addressArg(argv[4]);
  nw::setMsgText(message.subject, textArg(argv[5]));
  nw::setMsgText(message.replyId, textArg(argv[6]));
  message.attribute = static_cast<uint16_t>(std::strtol(argv[7], nullptr, 0));
  message.flags = static_cast<uint16_t>(std::strtol(argv[8], nullptr, 0));
  nw::setMsgText(message.pid, textArg(argv[9]));
  message.hasPid = textArg(argv[9]) != nullptr;
  message.body = textArg(argv[10]);
  nw::NetmailWriter writer;
  std::string path;
  bool done = writer.write(textArg(argv[0]), message, nw::openStream, path).done;
  writer.endSerials();
  if (!done) {
    std::printf("null\n");
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}

int read(char** argv) {
  nw::NetmailMessage message;
  nw::Outcome read =
      nw::readNetmail(argv[0], nw::openStream, static_cast<int16_t>(std::atoi(argv[1])), message);
  int result = read.done ? 0 : 1;
  std::printf("result=%d\n", result);
  if (result != 0) return 1;
  printHex("toName", message.toName);
  printHex("fromName", message.fromName);
  printHex("subject", message.subject);
  printHex("msgId", message.msgId);
  printHex("pid", message.pid);
  printAddress("to", message.toAddress);
  printAddress("from", message.fromAddress);
  std::printf("attribute=%u\nflags=%u\n", message.attribute, message.flags);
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
