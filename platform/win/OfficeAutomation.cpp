/*
 * Drives LibreOffice through a Python helper that holds the suite's UNO connection. Each
 * TUnoSession spawns the helper on one end of a socket pair and exchanges length-prefixed messages
 * under a mutex, mapping the helper's object numbers to TUnoObject wrappers. Each wrapper holds
 * the session by shared pointer, so the helper lives until the last object and the server's weak
 * reference are gone. Destroying a wrapper tells the helper to release that number.
 * TLibreOfficeServer starts one session per CreateObject and hands out the latest session's root,
 * object 0, through ActiveObject.
 */
#include "platform/win/OfficeAutomation.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/rtl/Process.h"
#include "platform/rtl/Strings.h"
#include "platform/win/UnoWire.h"

namespace {

constexpr char PythonPath[] = "/usr/bin/python3";
// The helper starts the suite within three minutes or gives up itself; a
// single call (storing a large document) gets five.
constexpr int StartTimeoutMs = 200 * 1000;
constexpr int CallTimeoutMs = 300 * 1000;
constexpr Cardinal MaxAnswerSize = 256u << 20;

const String ServerGone = u"The RPC server is unavailable";

// Checks that the interpreter can import the uno module by running it and waiting for exit status
// 0; waitpid is retried when a signal interrupts it.
bool PythonHasUno() {
  if (::access(PythonPath, X_OK) != 0) return false;
  const char* const argv[] = {PythonPath, "-c", "import uno", nullptr};
  pid_t pid = SpawnProcess(argv, -1, -1);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One helper process and the suite it started.
class TUnoSession : public std::enable_shared_from_this<TUnoSession> {
 public:
  TUnoSession() = default;
  TUnoSession(const TUnoSession&) = delete;
  TUnoSession& operator=(const TUnoSession&) = delete;
  ~TUnoSession() { Stop(); }

  // Starts the helper and waits until the suite answers; raises the
  // helper's message when it could not start it.
  void Start() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw EOleSysError(ServerGone);
    const char* const argv[] = {PythonPath, "-c", UnoHelperScript(), nullptr};
    FPid = SpawnProcess(argv, fds[1], fds[1]);
    ::close(fds[1]);
    FSocket = fds[0];
    if (FPid < 0) {
      Stop();
      throw EOleSysError(ServerGone);
    }
    try {
      // The helper's first message is read within StartTimeoutMs and its value discarded; any
      // failure stops the helper before rethrowing.
      Answer(StartTimeoutMs);  // the root, object 0
    } catch (...) {
      Stop();
      throw;
    }
  }

  Variant Request(char operation, Cardinal object, const String& name, const TOleArgs& args);
  void Release(Cardinal object) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FSocket < 0) return;
    // Wire format: a 4-byte little-endian body length, then the body; here 'R' and the object
    // number, also little-endian.
    std::string body(1, 'R');
    for (int i = 0; i < 4; ++i) body += static_cast<char>((object >> (8 * i)) & 0xFF);
    std::string message;
    for (int i = 0; i < 4; ++i) message += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    SendAll(message + body);
  }

  // Whether the suite still runs: the helper answers and nobody terminated it.
  bool OfficeRuns() const { return FSocket >= 0 && !FTerminated; }

  Variant ObjectOf(Cardinal number);

 private:
  void SendAll(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(FSocket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      // A send interrupted by a signal is retried; any other failure, or zero bytes sent, breaks
      // the session.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Broken();
        throw EOleSysError(ServerGone);
      }
      sent += static_cast<size_t>(n);
    }
  }

  void ReceiveAll(Byte* data, size_t size, int timeoutMs) {
    size_t got = 0;
    // The deadline covers the whole message, not each recv, so a slow trickle still times out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < size) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd pfd{FSocket, POLLIN, 0};
      // Once the deadline passes, ready stays 0, n becomes -1, and the session is broken like a
      // lost connection.
      const int ready = left.count() > 0 ? ::poll(&pfd, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      const ssize_t n = ready > 0 ? ::recv(FSocket, data + got, size - got, 0) : -1;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Broken();
        throw EOleSysError(ServerGone);
      }
      got += static_cast<size_t>(n);
    }
  }

  Variant Answer(int timeoutMs) {
    Byte head[4];
    ReceiveAll(head, 4, timeoutMs);
    const Cardinal size = Cardinal(head[0]) | Cardinal(head[1]) << 8 | Cardinal(head[2]) << 16 |
                          Cardinal(head[3]) << 24;
    // The length is checked before allocating, so a corrupt header cannot demand a huge buffer.
    if (size > MaxAnswerSize) {
      Broken();
      throw EOleSysError(u"Malformed answer from the office suite");
    }
    std::vector<Byte> body(size);
    ReceiveAll(body.data(), size, timeoutMs);
    // Object numbers in the answer are turned into wrappers sharing this session.
    return ReadUnoAnswer(body, [this](Cardinal number) { return ObjectOf(number); });
  }

  // The helper stopped answering: it is ended, and every later call fails.
  void Broken() {
    // Both Request and Release check FSocket < 0 first, so after this they fail or do nothing.
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    if (FPid > 0) ::kill(FPid, SIGKILL);
  }

  void Stop() {
    if (FSocket >= 0) {
      // A one-byte 'Q' body asks the helper to quit; failure is ignored because the wait below
      // ends it anyway.
      const std::string quit = std::string("\x01\0\0\0", 4) + "Q";
      ::send(FSocket, quit.data(), quit.size(), MSG_NOSIGNAL);
      ::close(FSocket);
      FSocket = -1;
    }
    if (FPid <= 0) return;
    // The helper closes the suite and removes its profile; a helper that
    // hangs is ended after a minute.
    int status = 0;
    // Polls every 20 ms. At 60 seconds it sends SIGKILL, then keeps waiting until the helper is
    // reaped or waitpid reports an error.
    for (int waited = 0; ::waitpid(FPid, &status, WNOHANG) == 0; waited += 20) {
      if (waited == 60 * 1000) ::kill(FPid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FPid = -1;
  }

  std::mutex FLock;
  int FSocket = -1;
  pid_t FPid = -1;
  bool FTerminated = false;
};

class TUnoObject : public TAutomationObject {
 public:
  TUnoObject(std::shared_ptr<TUnoSession> session, Cardinal number)
      : FSession(std::move(session)), FNumber(number) {}

  Variant Get(const String& name, const TOleArgs& args) override {
    return FSession->Request('G', FNumber, name, args);
  }
  void Put(const String& name, const Variant& value, const TOleArgs& args) override {
    // The new value goes first, ahead of any index arguments.
    TOleArgs all{value};
    all.insert(all.end(), args.begin(), args.end());
    FSession->Request('P', FNumber, name, all);
  }
  Variant Call(const String& name, const TOleArgs& args) override {
    return FSession->Request('C', FNumber, name, args);
  }
  const char* ClassName() const override { return "TUnoObject"; }

  const TUnoSession* Session() const { return FSession.get(); }
  Cardinal Number() const { return FNumber; }

 protected:
  ~TUnoObject() override {
    // Object 0, the root, is never released.
    if (FNumber != 0) FSession->Release(FNumber);
  }

 private:
  std::shared_ptr<TUnoSession> FSession;
  Cardinal FNumber;
};

Variant TUnoSession::ObjectOf(Cardinal number) {
  auto* obj = new TUnoObject(shared_from_this(), number);
  Variant result = Variant::FromDispatch(obj);
  obj->Release();  // the variant holds the one reference
  return result;
}

Variant TUnoSession::Request(char operation, Cardinal object, const String& name, const TOleArgs& args) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FSocket < 0) throw EOleSysError(ServerGone);
  // Object arguments must be wrappers from this same session; their numbers are what goes on the
  // wire.
  auto numberOf = [this](const Variant& value) -> Cardinal {
    const auto* obj = dynamic_cast<const TUnoObject*>(value.AsSharedObject());
    if (obj == nullptr || obj->Session() != this) throw EOleSysError(u"Type mismatch");
    return obj->Number();
  };
  SendAll(UnoRequest(operation, object, name, args, numberOf));
  Variant result = Answer(CallTimeoutMs);
  // A Get or Call named terminate, in any letter case, marks the suite as closed once it answers,
  // so ActiveObject stops returning it.
  if (operation != 'P' && LowerCase(name) == u"terminate") FTerminated = true;
  return result;
}

class TLibreOfficeServer : public IAutomationServer {
 public:
  Variant CreateObject() override {
    // Start runs outside FLock, so a slow start does not block ActiveObject.
    auto session = std::make_shared<TUnoSession>();
    session->Start();
    std::lock_guard<std::mutex> guard(FLock);
    FCurrent = session;
    return session->ObjectOf(0);
  }

  Variant ActiveObject() override {
    std::shared_ptr<TUnoSession> session;
    {
      std::lock_guard<std::mutex> guard(FLock);
      session = FCurrent.lock();
    }
    // Returns an empty Variant when nobody holds the last session any more, or its suite was
    // terminated or its helper broke.
    if (!session || !session->OfficeRuns()) return Variant();
    return session->ObjectOf(0);
  }

 private:
  std::mutex FLock;
  std::weak_ptr<TUnoSession> FCurrent;  // the instance that runs while someone holds it
};

}  // namespace

std::shared_ptr<IAutomationServer> CreateLibreOfficeServer() {
  // Returns nullptr unless soffice is on PATH and the Python interpreter can import uno.
  if (!ProgramOnPath("soffice") || !PythonHasUno()) return nullptr;
  return std::make_shared<TLibreOfficeServer>();
}

String FileNameToURL(const String& fileName) {
  std::filesystem::path path(StringToUtf8(fileName));
  // Relative names are resolved against the current directory and normalized before encoding.
  if (path.is_relative()) path = std::filesystem::current_path() / path;
  const std::string bytes = path.lexically_normal().string();
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : bytes) {
    // Every byte other than letters, digits, '-', '.', '_', '~' and '/' is percent-encoded; for
    // example a space becomes %20, and each byte of a UTF-8 sequence is encoded separately.
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return StrFromAscii(url);
}
