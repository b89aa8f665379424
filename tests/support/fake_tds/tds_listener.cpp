/*
 * Serves TDS to each connection the listener accepts: an accept thread gives every socket a thread
 * of its own, which runs the pre-login and login exchange and then loops, reading whole messages,
 * decoding them with ReadRequest and turning each into a reply token stream through Answer. Answer
 * maps batches, transaction requests and remote procedure calls to a TTdsCall; Dispatch records it
 * and runs the newest handler whose match text occurs in it, or a built-in answer. Handlers,
 * recorded calls, the login, the counters and the client list are shared across threads under
 * FLock, while prepared handles and the open-transaction flag live in a TSession local to each
 * connection.
 */
#include "tests/support/fake_tds/tds_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TextConvert.h"

namespace fake_tds {

namespace {

// Sent as the TDS version in the login acknowledgement, which writes it most significant byte
// first.
constexpr Cardinal Tds74 = 0x74000004;
// The packet size the server announces; replies are cut into packets of it.
constexpr size_t PacketSize = 4096;

// recv may return fewer bytes than asked, hence the loop; a return of 0 (peer closed) or below
// (error) gives false with the buffer only partly filled.
bool ReadAll(int socket, Byte* data, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(socket, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// One message's payload, its packets joined; false when the peer has gone.
bool ReadMessage(int socket, Byte& type, std::vector<Byte>& payload) {
  payload.clear();
  for (;;) {
    Byte header[8];
    if (!ReadAll(socket, header, 8)) return false;
    TByteReader reader(header, 8);
    type = reader.U8();
    const Byte status = reader.U8();
    const Word length = reader.U16BE();
    // The header's length counts its own 8 bytes, so anything smaller cannot be a packet and is
    // treated as a lost peer rather than read as a negative size.
    if (length < 8) return false;
    // Each packet's body is appended to the earlier ones: packets of 4096, 4096 and 100 bytes give
    // a payload of 4088 + 4088 + 92 bytes.
    const size_t start = payload.size();
    payload.resize(start + length - 8);
    if (!ReadAll(socket, payload.data() + start, length - 8u)) return false;
    // Without bit 0 of the status byte the loop reads the next packet's header.
    if (status & 1) return true;  // the last packet of the message
  }
}

// Sends a message in packets; an unfinished one has no last packet, so
// the client waits for more.
void Send(int socket, const std::vector<Byte>& payload, bool finished = true) {
  // Each packet spends 8 bytes on its header, so it carries at most 4088 payload bytes: a
  // 10000-byte payload goes as 4088, 4088 and 1824.
  const size_t room = PacketSize - 8;
  size_t at = 0;
  Byte number = 1;
  // A do-while, so an empty payload still sends one header-only packet, marked last when finished.
  do {
    const size_t size = std::min(room, payload.size() - at);
    // Only the final slice gets status 1, and only when finished, which is how a dropped answer's
    // half leaves its message open.
    const bool last = finished && at + size == payload.size();
    const size_t length = size + 8;
    // Header: type 0x04, status, big-endian total length, two zero bytes, a sequence number
    // counting from 1, and a zero byte.
    std::vector<Byte> packet = {0x04, static_cast<Byte>(last ? 1 : 0), static_cast<Byte>(length >> 8),
                                static_cast<Byte>(length), 0, 0, number++, 0};
    packet.insert(packet.end(), payload.begin() + static_cast<ptrdiff_t>(at),
                  payload.begin() + static_cast<ptrdiff_t>(at + size));
    ::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
    at += size;
  } while (at < payload.size());
}

// A string of the login record: offset and length (in characters) in the
// record's table, the password's bytes unscrambled.
String LoginText(const std::vector<Byte>& record, size_t tableAt, bool password = false) {
  // The table entry at tableAt is two little-endian words: the text's byte offset from the
  // record's start and its length in UTF-16 units.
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
      // Undoes the login's scrambling by XORing with 0xA5 and then swapping the nibbles: 0xB3 ^
      // 0xA5 = 0x16, swapped to 0x61.
      auto unscramble = [](Byte b) { return static_cast<Byte>((((b ^ 0xA5) & 0x0F) << 4) | ((b ^ 0xA5) >> 4)); };
      low = unscramble(low);
      high = unscramble(high);
    }
    // Low byte first, so the bytes 0x61 0x00 become u'a'.
    result += static_cast<char16_t>(low | (high << 8));
  }
  return result;
}

// A statement that only sets something of the session.
bool SessionSetting(const String& sql) {
  // Trimmed and upper-cased, so " set nocount on" and "use Sales" both count; an empty or blank
  // batch also counts and gets an empty success.
  const String text = UpperCase(Trim(sql));
  // A batch beginning with IF @@TRANCOUNT is answered as a setting without its body being looked
  // at.
  return text.empty() || text.starts_with(u"SET ") || text.starts_with(u"USE ") ||
         text.starts_with(u"IF @@TRANCOUNT");
}

// Writes the statements' outcomes; inside a procedure each ends with
// DONEINPROC, in a batch with DONE, the last one without "more".
void WriteResults(TTdsTokens& out, const std::vector<TTdsResult>& results, bool inProcedure) {
  for (size_t i = 0; i < results.size(); ++i) {
    const TTdsResult& result = results[i];
    // Every result but the last of a batch carries DoneMore so the client keeps reading; inside a
    // procedure all of them carry it, since Answer closes with DONEPROC.
    const bool last = !inProcedure && i + 1 == results.size();
    const Byte token = inProcedure ? TokenDoneInProc : TokenDone;
    const Word more = last ? 0 : DoneMore;
    // An error result sends the error token and a done with the error bit, and none of its columns
    // or rows.
    if (result.Error) {
      out.Error(*result.Error);
      out.Done(token, static_cast<Word>(more | DoneError));
      continue;
    }
    if (!result.Columns.empty()) {
      out.ColumnsOf(result.Columns);
      for (const auto& row : result.Rows) out.Row(result.Columns, row, result.NullBitmap);
    }
    // An explicit Count wins; otherwise a result set counts its rows (3 rows give DoneCount with
    // 3), and a result with neither columns nor Count sends no count bit and 0.
    const UInt64 count = result.Count.value_or(result.Rows.size());
    const bool counted = result.Count.has_value() || !result.Columns.empty();
    // The done's command field differs between results with and without columns.
    out.Done(token, static_cast<Word>(more | (counted ? DoneCount : 0)), counted ? count : 0,
             result.Columns.empty() ? 0xC3 : 0xC1);
  }
  // An empty batch answer still needs one final DONE to end the message; a procedure's end comes
  // from the DONEPROC that Answer adds.
  if (results.empty() && !inProcedure) out.Done(TokenDone, 0);
}

bool HasError(const TTdsAnswer& answer) {
  // Decides the error bit of the DONEPROC that closes a procedure's answer.
  return std::any_of(answer.Results.begin(), answer.Results.end(), [](const TTdsResult& r) { return r.Error; });
}

}  // namespace

// Builds a 20-column result in the shape of sp_sproc_columns, with one row per parameter tuple in
// the order given.
TTdsResult ProcedureCatalogue(const String& procedure, const std::vector<TTdsProcedureParam>& params) {
  TTdsResult catalogue;
  for (const char16_t* name : {u"PROCEDURE_QUALIFIER", u"PROCEDURE_OWNER", u"PROCEDURE_NAME", u"COLUMN_NAME"})
    catalogue.Columns.push_back(TextColumn(name, TTdsKind::NVarChar, 256));
  for (const char16_t* name : {u"COLUMN_TYPE", u"DATA_TYPE"}) catalogue.Columns.push_back(IntColumn(name, 2));
  catalogue.Columns.push_back(TextColumn(u"TYPE_NAME", TTdsKind::NVarChar, 256));
  for (const char16_t* name : {u"PRECISION", u"LENGTH"}) catalogue.Columns.push_back(IntColumn(name, 4));
  for (const char16_t* name : {u"SCALE", u"RADIX", u"NULLABLE"}) catalogue.Columns.push_back(IntColumn(name, 2));
  catalogue.Columns.push_back(TextColumn(u"REMARKS", TTdsKind::VarChar, 254));
  catalogue.Columns.push_back(TextColumn(u"COLUMN_DEF", TTdsKind::NVarChar, 8000));
  for (const char16_t* name : {u"SQL_DATA_TYPE", u"SQL_DATETIME_SUB"}) catalogue.Columns.push_back(IntColumn(name, 2));
  for (const char16_t* name : {u"CHAR_OCTET_LENGTH", u"ORDINAL_POSITION"})
    catalogue.Columns.push_back(IntColumn(name, 4));
  catalogue.Columns.push_back(TextColumn(u"IS_NULLABLE", TTdsKind::VarChar, 254));
  catalogue.Columns.push_back(IntColumn(u"SS_DATA_TYPE", 1));
  // ORDINAL_POSITION counts from 0 in tuple order: the first tuple gets 0, the next 1.
  int ordinal = 0;
  for (const auto& [name, direction, sqlType, typeName, size, scale] : params)
    catalogue.Rows.push_back({TdsUcs2(u"Sales"), TdsUcs2(u"dbo"), TdsUcs2(procedure + u";1"), TdsUcs2(name),
                              TdsInt(direction, 2), TdsInt(sqlType, 2), TdsUcs2(typeName), TdsInt(size, 4),
                              TdsInt(size, 4), TdsInt(scale, 2), TdsInt(10, 2), TdsInt(1, 2), TdsNull, TdsNull,
                              TdsInt(sqlType, 2), TdsNull, TdsNull, TdsInt(ordinal++, 4), TdsBytes({'Y', 'E', 'S'}),
                              TdsInt(0, 1)});
  return catalogue;
}

TTdsAnswer DeadlockVictim() {
  TTdsResult victim;
  victim.Error = TTdsMessage{1205, 51, 13,
                             u"Transaction (Process ID 55) was deadlocked on lock resources with another process and "
                             u"has been chosen as the deadlock victim. Rerun the transaction.",
                             String(), 1};
  TTdsAnswer answer;
  answer.Results.push_back(victim);
  // Makes Answer send the rollback notice before the error when the session has a transaction
  // open.
  answer.RollBack = true;
  return answer;
}

String ParamValues(const TTdsCall& call) {
  String text;
  // Values are the text ReadRequest made, with a null parameter as "NULL": values 5 and x give
  // "5|x".
  for (const TTdsParam& p : call.Params) text += (text.empty() ? u"" : u"|") + p.Value;
  return text;
}

// Port 0 lets the system choose a free port; Listen reads back the number so Port() and a later
// Start use it.
FakeTdsListener::FakeTdsListener(bool refuseLogin) : FRefuseLogin(refuseLogin) { Listen(0); }

FakeTdsListener::~FakeTdsListener() { Stop(); }

void FakeTdsListener::Listen(int port) {
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port of a stopped server is taken again at once.
  const int reuse = 1;
  ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Bound to the loopback address only.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Fails when Start cannot take the old port again, for example while another socket holds it.
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw Exception(u"The fake server cannot listen on port " + IntToStr(port) + u" again");
  ::listen(FListen, 8);
  socklen_t length = sizeof address;
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
  // The port actually bound, which for port 0 is the one the system chose.
  FPort = ntohs(address.sin_port);
  // Started last, once FListen and FPort are set, because AcceptLoop reads FListen.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void FakeTdsListener::Stop() {
  // FListen is -1 after a Stop, so a second Stop or the destructor after one does nothing.
  if (FListen < 0) return;
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    // shutdown, not close: each serving thread's recv returns and that thread closes and removes
    // its own descriptor.
    for (int client : FClients) ::shutdown(client, SHUT_RDWR);
  }
  ::shutdown(FListen, SHUT_RDWR);
  // Joined before FThreads is touched without the lock, since AcceptLoop appends to it.
  FAcceptThread.join();
  ::close(FListen);
  FListen = -1;
  // Serving threads take FLock as they finish, so they are joined while it is not held.
  for (std::thread& thread : FThreads) thread.join();
  FThreads.clear();
  std::lock_guard lock(FLock);
  // Cleared so a later Start accepts connections again.
  FStopping = false;
}

// Only shut down, not closed: accept fails and AcceptLoop returns, but FListen stays set, so Stop
// still joins and closes it and Start does nothing until then.
void FakeTdsListener::StopListening() { ::shutdown(FListen, SHUT_RDWR); }

void FakeTdsListener::SetSilent(bool silent) {
  std::lock_guard lock(FLock);
  // Read once per accepted connection, so it changes only connections taken later.
  FSilent = silent;
}

void FakeTdsListener::Start() {
  // Rebinds the port the first Listen obtained; while still listening it does nothing.
  if (FListen < 0) Listen(FPort);
}

void FakeTdsListener::On(const String& match, TTdsHandler handler) {
  std::lock_guard lock(FLock);
  // Appended, and Dispatch searches from the end, so a later On with the same match overrides an
  // earlier one without removing it.
  FHandlers.emplace_back(match, std::move(handler));
}

void FakeTdsListener::On(const String& match, TTdsAnswer answer) {
  // Every call that matches gets a copy of the same captured answer.
  On(match, [answer](const TTdsCall&) { return answer; });
}

std::vector<TTdsCall> FakeTdsListener::Calls() const {
  std::lock_guard lock(FLock);
  return FCalls;
}

std::vector<TTdsCall> FakeTdsListener::TakeCalls() {
  std::lock_guard lock(FLock);
  // FCallsSeen counts the calls already handed out: the first TakeCalls returns all, the next only
  // newer ones; Calls neither reads nor moves it.
  std::vector<TTdsCall> calls(FCalls.begin() + static_cast<ptrdiff_t>(FCallsSeen), FCalls.end());
  FCallsSeen = FCalls.size();
  return calls;
}

TTdsLogin FakeTdsListener::Login() const {
  std::lock_guard lock(FLock);
  return FLogin;
}

bool FakeTdsListener::SawLogin() const {
  std::lock_guard lock(FLock);
  return FSawLogin;
}

int FakeTdsListener::Sessions() const {
  std::lock_guard lock(FLock);
  return FSessions;
}

int FakeTdsListener::Accepted() const {
  std::lock_guard lock(FLock);
  return FAccepted;
}

void FakeTdsListener::AcceptLoop() {
  for (;;) {
    // Fails once FListen is shut down, which ends the loop.
    const int client = ::accept(FListen, nullptr, nullptr);
    if (client < 0) return;
    std::lock_guard lock(FLock);
    // A connection accepted while Stop runs is closed at once instead of getting a thread Stop
    // would never shut down.
    if (FStopping) {
      ::close(client);
      return;
    }
    FClients.push_back(client);
    ++FAccepted;
    // The silent flag is captured now, so SetSilent affects only connections accepted after it.
    FThreads.emplace_back([this, client, silent = FSilent] {
      if (silent) {
        // Whatever comes is read and left unanswered until the client goes.
        char bytes[512];
        // Drains until the client closes or Stop's shutdown makes recv return 0.
        while (::recv(client, bytes, sizeof bytes, 0) > 0) {
        }
        std::lock_guard lock(FLock);
        ::close(client);
        // Removed under the lock so Stop never shuts down a descriptor this thread has closed.
        FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
        return;
      }
      Serve(client);
    });
  }
}

// True only when the login is accepted; false ends the connection.
bool FakeTdsListener::ServeLogin(int client) {
  Byte type = 0;
  std::vector<Byte> payload;
  // The first message must be a pre-login (type 0x12), or the connection ends.
  if (!ReadMessage(client, type, payload) || type != 0x12) return false;
  // Pre-login answer: a server version, and no encryption.
  Send(client, {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF,  //
                0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x02});
  // A login message is type 0x10; 94 bytes cover the fixed part, including every table entry read
  // below, the last at 68 to 71.
  if (!ReadMessage(client, type, payload) || type != 0x10 || payload.size() < 94) return false;
  TTdsLogin login;
  TByteReader reader(payload.data(), payload.size());
  // The TDS version follows the record's 4-byte total length.
  reader.Seek(4);
  login.TdsVersion = reader.U32();
  login.HostName = LoginText(payload, 36);
  login.UserName = LoginText(payload, 40);
  login.Password = LoginText(payload, 44, true);
  login.AppName = LoginText(payload, 48);
  login.ServerName = LoginText(payload, 52);
  login.Database = LoginText(payload, 68);
  {
    std::lock_guard lock(FLock);
    FLogin = login;
    FSawLogin = true;
    // The login is recorded even when refused, so a test can check what was sent; FSessions counts
    // accepted logins only.
    if (!FRefuseLogin) ++FSessions;
  }
  TTdsTokens out;
  if (FRefuseLogin) {
    // Refused as SQL Server refuses: error 18456, then done with an error.
    out.Error({18456, 1, 14, u"Login failed for user '" + login.UserName + u"'.", String(), 1});
    out.Done(TokenDone, DoneError);
    Send(client, out.Bytes);
    return false;
  }
  // The database defaults to master when the login names none; the collation, language,
  // acknowledgement and packet size follow, the size announced as PacketSize for new and old.
  out.EnvChange(1, login.Database.empty() ? String(u"master") : login.Database, u"master");
  out.EnvChangeBytes(7, {LatinCollation.begin(), LatinCollation.end()}, {});
  out.EnvChange(2, u"us_english", String());
  out.LoginAck(u"Microsoft SQL Server", Tds74);
  out.EnvChange(4, IntToStr(static_cast<Int64>(PacketSize)), IntToStr(static_cast<Int64>(PacketSize)));
  out.Done(TokenDone, 0);
  Send(client, out.Bytes);
  return true;
}

void FakeTdsListener::Serve(int client) {
  // Lives for this connection only, so prepared handles count from 1 on each connection.
  TSession session;
  try {
    if (ServeLogin(client)) {
      Byte type = 0;
      std::vector<Byte> payload;
      while (ReadMessage(client, type, payload)) {
        bool drop = false;
        const std::vector<Byte> reply = Answer(ReadRequest(type, payload), session, drop);
        if (drop) {
          // Dropped in the middle of its answer: the first half goes, and
          // then the connection ends.
          if (!reply.empty()) Send(client, std::vector<Byte>(reply.begin(), reply.begin() + reply.size() / 2), false);
          break;
        }
        Send(client, reply);
      }
    }
  } catch (const Exception&) {
    // A request the server cannot read ends the session, as it would.
  }
  // The same cleanup as a silent connection, done under the lock so Stop's loop over FClients
  // never sees a closed descriptor.
  std::lock_guard lock(FLock);
  ::shutdown(client, SHUT_RDWR);
  ::close(client);
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

// The call is recorded before any handler runs, so Calls also shows unanswered ones.
TTdsAnswer FakeTdsListener::Dispatch(const TTdsCall& call, const TSession& session) {
  TTdsHandler handler;
  {
    std::lock_guard lock(FLock);
    FCalls.push_back(call);
    // Newest first; the match is a case-sensitive substring: On("@@SPID") matches "SELECT @@SPID".
    for (auto it = FHandlers.rbegin(); it != FHandlers.rend() && !handler; ++it)
      if (call.Sql.find(it->first) != String::npos) handler = it->second;
  }
  // Run outside the lock, so a handler may call On, Calls or StopListening without deadlock.
  if (handler) return handler(call);
  TTdsAnswer answer;
  // The built-in answers apply to batches only.
  if (call.Kind == u"batch" && SessionSetting(call.Sql)) return answer;
  if (call.Kind == u"batch" && SameText(Trim(call.Sql), u"SELECT @@TRANCOUNT")) {
    TTdsResult count;
    count.Columns = {IntColumn(String(), 4)};
    count.Rows = {{TdsInt(session.InTransaction ? 1 : 0, 4)}};
    answer.Results.push_back(count);
    return answer;
  }
  TTdsResult failure;
  // Error 50000 naming the statement, so a test sees which statement it left unanswered.
  failure.Error = TTdsMessage{50000, 1, 16, u"The fake server has no answer for: " + call.Sql, String(), 1};
  answer.Results.push_back(failure);
  return answer;
}

std::vector<Byte> FakeTdsListener::Answer(const TTdsRequest& request, TSession& session, bool& drop) {
  std::vector<std::pair<Integer, String>>& prepared = session.Prepared;
  // The transaction descriptor every begin, commit and rollback notice carries; all transactions
  // share it.
  const std::vector<Byte> descriptor{1, 0, 0, 0, 0, 0, 0, 0};
  TTdsTokens out;
  // A victim's transaction ends before its error is told.
  auto rollBack = [&](const TTdsAnswer& answer) {
    // Sent only when the answer asks for a rollback and a transaction is open; clearing
    // InTransaction makes SELECT @@TRANCOUNT answer 0.
    if (!answer.RollBack || !session.InTransaction) return;
    out.EnvChangeBytes(10, {}, descriptor);
    session.InTransaction = false;
  };
  switch (request.PacketType) {
    case 0x01: {
      const TTdsAnswer answer = Dispatch({u"batch", request.Text, {}}, session);
      drop = answer.Drop;
      // A drop with no results sends nothing; Serve then closes the connection.
      if (drop && answer.Results.empty()) return {};
      rollBack(answer);
      WriteResults(out, answer.Results, false);
      return out.Bytes;
    }
    case 0x06:  // attention: the statement is cancelled
      // An attention is answered with a single DONE carrying the attention bit.
      out.Done(TokenDone, DoneAttention);
      return out.Bytes;
    case 0x0E: {
      // Transactions: begin (5) gives a descriptor, commit (7) and
      // rollback (8) end it and may begin the next one.
      const Word kind = request.TransactionRequest;
      // Recorded as a "transaction" call; a matching handler runs, but its answer is not used.
      Dispatch({u"transaction", kind == 5 ? u"BEGIN" : kind == 7 ? u"COMMIT" : u"ROLLBACK", {}}, session);
      if (kind == 7 && !session.InTransaction) {
        out.Error({3902, 1, 16, u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", String(), 1});
        out.Done(TokenDone, DoneError);
        return out.Bytes;
      }
      if (kind == 5) out.EnvChangeBytes(8, descriptor, {});
      if (kind == 7) out.EnvChangeBytes(9, {}, descriptor);
      // Begin sends notice 8, commit 9, rollback 10; a rollback with nothing open sends no notice,
      // only the DONE.
      if (kind == 8 && session.InTransaction) out.EnvChangeBytes(10, {}, descriptor);
      // A commit or rollback asking for the next transaction leaves one open: commit with
      // BeginAnother sends notices 9 then 8 and keeps InTransaction true.
      session.InTransaction = kind == 5 || request.BeginAnother;
      if (request.BeginAnother) out.EnvChangeBytes(8, descriptor, {});
      out.Done(TokenDone, 0);
      return out.Bytes;
    }
    // A remote procedure call goes on below the switch.
    case 0x03: break;
    default:
      out.Error({50000, 1, 16, u"The fake server does not take packets of type " + IntToStr(request.PacketType),
                 String(), 1});
      out.Done(TokenDone, DoneError);
      return out.Bytes;
  }
  // A remote procedure call: the system procedures that run statements,
  // or a procedure by name.
  const std::vector<TTdsParam>& params = request.Params;
  // The values after index first, clamped so a short parameter list gives none rather than an
  // out-of-range iterator.
  auto valuesFrom = [&](size_t first) {
    return std::vector<TTdsParam>(params.begin() + static_cast<ptrdiff_t>(std::min(first, params.size())),
                                  params.end());
  };
  TTdsCall call;
  std::optional<Integer> newHandle;
  switch (request.ProcedureId) {
    case 10:  // sp_executesql: statement, parameter list, values
      // sp_executesql: parameter 0 is the statement, 1 the parameter list, values from 2.
      call = {u"sp_executesql", params.at(0).Value, valuesFrom(2)};
      break;
    case 11: case 13:  // sp_prepare, sp_prepexec: handle (out), parameter list, statement, values
      // Handles are the session's count plus one (1, 2, 3, ...) and are never reused, since
      // prepared only grows.
      newHandle = static_cast<Integer>(prepared.size() + 1);
      prepared.emplace_back(*newHandle, params.at(2).Value);
      call = {request.ProcedureId == 11 ? u"sp_prepare" : u"sp_prepexec", params.at(2).Value,
              valuesFrom(request.ProcedureId == 11 ? 4 : 3)};
      break;
    case 12: {  // sp_execute: handle, values
      // An unreadable handle becomes 0; a handle that matches nothing gives the statement "?".
      const Integer handle = static_cast<Integer>(StrToIntDef(params.at(0).Value, 0));
      auto found = std::find_if(prepared.begin(), prepared.end(), [&](const auto& p) { return p.first == handle; });
      call = {u"sp_execute", found != prepared.end() ? found->second : String(u"?"), valuesFrom(1)};
      break;
    }
    case 15:  // sp_unprepare
      // Unprepare gets a bare DONEPROC, is not recorded, and leaves the handle in prepared.
      out.Done(TokenDoneProc, 0);
      return out.Bytes;
    // Any other procedure is recorded as "rpc" with its name as Sql and all its parameters.
    default: call = {u"rpc", request.Procedure, params}; break;
  }
  TTdsAnswer answer;
  // sp_prepare is not dispatched, so it is not recorded and gets an empty answer: only the handle
  // goes back.
  if (call.Kind != u"sp_prepare") answer = Dispatch(call, session);
  drop = answer.Drop;
  if (drop && answer.Results.empty()) return {};
  rollBack(answer);
  WriteResults(out, answer.Results, true);
  // Only a procedure called by name gets a return status, 0 unless the answer gives one.
  if (call.Kind == u"rpc") out.ReturnStatus(answer.ReturnStatus.value_or(0));
  // The new handle goes back in the first parameter's slot, ordinal 0, under that parameter's
  // name.
  if (newHandle) out.ReturnValue(0, params.at(0).Name, IntColumn(String(), 4), TdsInt(*newHandle, 4));
  // Each value goes to the parameter of its name, counted as the call gave
  // them; a call of unnamed parameters gets them in the order of its
  // output parameters.
  std::vector<size_t> outputs;
  // The output parameters other than a new handle's slot, in call order.
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].Output && !(newHandle && i == 0)) outputs.push_back(i);
  for (size_t k = 0; k < answer.Outputs.size(); ++k) {
    const TTdsOutput& output = answer.Outputs[k];
    // The k-th output goes to the k-th output parameter unless a parameter of its name exists: for
    // parameters @a, @b OUTPUT, @c OUTPUT and two unnamed outputs, ordinals 1 and 2; with neither,
    // ordinal 0.
    size_t ordinal = k < outputs.size() ? outputs[k] : 0;
    for (size_t i = 0; i < params.size(); ++i)
      if (!params[i].Name.empty() && SameText(params[i].Name, output.Name)) ordinal = i;
    TTdsColumn type = output.Type;
    TTdsValue value = output.Value;
    if (ordinal < params.size()) {
      // The value comes back in the type the caller declared: a text or
      // binary longer than its declared length is cut, as the server cuts it.
      const TTdsParam& declared = params[ordinal];
      const bool lengthed = type.Kind == TTdsKind::NVarChar || type.Kind == TTdsKind::VarChar ||
                            type.Kind == TTdsKind::VarBinary;
      if (lengthed && declared.Length != 0) {
        type.Length = declared.Length;
        // A value longer than the declared byte length is cut to it: 30 bytes for a declared 20
        // keep the first 20; a max declaration cuts nothing.
        if (value && declared.Length != MaxLength && value->size() > declared.Length) value->resize(declared.Length);
      }
    }
    // With no parameters the output keeps its own name and ordinal 0.
    out.ReturnValue(static_cast<Word>(ordinal), params.empty() ? output.Name : params[ordinal].Name, type, value);
  }
  out.Done(TokenDoneProc, HasError(answer) ? DoneError : 0);
  return out.Bytes;
}

}  // namespace fake_tds
