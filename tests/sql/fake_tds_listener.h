// A small TDS listener on 127.0.0.1 that answers FreeTDS's pre-login,
// reads its login record, and refuses the login with SQL Server's own
// error, so a test sees exactly what the driver sent and what the user is
// told. Packets are read through the checked byte reader.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

struct TTdsLogin {
  UInt64 TdsVersion = 0;
  String HostName, UserName, Password, AppName, ServerName, Database;
};

class FakeTdsListener {
 public:
  FakeTdsListener() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(FListen, 1);
    socklen_t length = sizeof address;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~FakeTdsListener() {
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
  }

  int Port() const { return FPort; }
  // What the login record held; read once the connect attempt has failed.
  const TTdsLogin& Login() const { return FLogin; }
  bool SawLogin() const { return FSawLogin; }

 private:
  // One packet's payload; empty when the peer has gone.
  static std::vector<Byte> ReadPacket(int socket, Byte& type) {
    std::vector<Byte> payload;
    for (;;) {
      Byte header[8];
      if (!ReadAll(socket, header, 8)) return {};
      TByteReader reader(header, 8);
      type = reader.U8();
      const Byte status = reader.U8();
      const Word length = reader.U16BE();
      if (length < 8) return {};
      const size_t start = payload.size();
      payload.resize(start + length - 8);
      if (!ReadAll(socket, payload.data() + start, length - 8u)) return {};
      if (status & 1) return payload;  // the last packet of the message
    }
  }
  static bool ReadAll(int socket, Byte* data, size_t size) {
    while (size > 0) {
      const ssize_t got = ::recv(socket, data, size, 0);
      if (got <= 0) return false;
      data += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }
  static void Send(int socket, const std::vector<Byte>& payload) {
    std::vector<Byte> packet = {0x04, 0x01, static_cast<Byte>((payload.size() + 8) >> 8),
                                static_cast<Byte>(payload.size() + 8), 0, 0, 1, 0};
    packet.insert(packet.end(), payload.begin(), payload.end());
    ::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
  }
  static void PutUcs2(std::vector<Byte>& out, StringView text) {
    for (char16_t c : text) {
      out.push_back(static_cast<Byte>(c));
      out.push_back(static_cast<Byte>(c >> 8));
    }
  }

  // A string of the login record: offset and length (in characters) in the
  // record's table, the password's bytes unscrambled.
  static String LoginText(const std::vector<Byte>& record, size_t tableAt, bool password = false) {
    TByteReader table(record.data(), record.size());
    table.Seek(tableAt);
    const Word offset = table.U16();
    const Word chars = table.U16();
    TByteReader text(record.data(), record.size());
    text.Seek(offset);
    String result;
    for (Word i = 0; i < chars; ++i) {
      Byte low = text.U8(), high = text.U8();
      if (password) {
        auto unscramble = [](Byte b) { return static_cast<Byte>((((b ^ 0xA5) & 0x0F) << 4) | ((b ^ 0xA5) >> 4)); };
        low = unscramble(low);
        high = unscramble(high);
      }
      result += static_cast<char16_t>(low | (high << 8));
    }
    return result;
  }

  void Serve() {
    const int client = ::accept(FListen, nullptr, nullptr);
    if (client < 0) return;
    Byte type = 0;
    if (ReadPacket(client, type).empty() || type != 0x12) return (void)::close(client);
    // Pre-login answer: a server version, and no encryption.
    Send(client, {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF,  //
                  0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x02});
    const std::vector<Byte> record = ReadPacket(client, type);
    if (type == 0x10 && record.size() >= 94) {
      TByteReader reader(record.data(), record.size());
      reader.Seek(4);
      FLogin.TdsVersion = reader.U32();
      FLogin.HostName = LoginText(record, 36);
      FLogin.UserName = LoginText(record, 40);
      FLogin.Password = LoginText(record, 44, true);
      FLogin.AppName = LoginText(record, 48);
      FLogin.ServerName = LoginText(record, 52);
      FLogin.Database = LoginText(record, 68);
      FSawLogin = true;
    }
    // Refused as SQL Server refuses: error 18456, then done with an error.
    const String message = u"Login failed for user '" + FLogin.UserName + u"'.";
    std::vector<Byte> body = {0x18, 0x48, 0x00, 0x00, 0x01, 0x0E};  // number, state, class
    body.push_back(static_cast<Byte>(message.size()));
    body.push_back(static_cast<Byte>(message.size() >> 8));
    PutUcs2(body, message);
    body.push_back(4);
    PutUcs2(body, u"fake");
    body.push_back(0);  // no procedure
    body.insert(body.end(), {1, 0, 0, 0});  // line
    std::vector<Byte> reply = {0xAA, static_cast<Byte>(body.size()), static_cast<Byte>(body.size() >> 8)};
    reply.insert(reply.end(), body.begin(), body.end());
    reply.insert(reply.end(), {0xFD, 0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    Send(client, reply);
    ::close(client);
  }

  int FListen = -1;
  int FPort = 0;
  TTdsLogin FLogin;
  bool FSawLogin = false;
  std::thread FThread;
};
