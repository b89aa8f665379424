/*
 * Implements the runtime's exception base and its raising helpers. An Exception holds its message
 * both as String and as a UTF-8 copy that what() returns, and the constructor and SetMessage
 * rebuild both together.
 */
#include "platform/rtl/Exceptions.h"

#include "platform/rtl/Strings.h"

Exception::Exception(String message) : FMessage(std::move(message)), FWhat(StringToUtf8(FMessage)) {}

void Exception::SetMessage(String value) {
  FMessage = std::move(value);
  FWhat = StringToUtf8(FMessage);
}

void AbstractError() { throw EAbstractError(RtlMessages::SAbstractError); }

void AssertionFailed(const char16_t* unit, const String& message) {
  String text = message;
  text += u" (";
  text += unit;
  text += u")";
  throw EAssertionFailed(text);
}

// Rethrowing recovers the error's type. Exception derives from std::exception, so it must be
// caught first to return its own String message rather than its UTF-8 text decoded back.
String ExceptionMessage(const std::exception_ptr& error) {
  if (!error) return String();
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToString(e.what());
  } catch (...) {
  }
  return String();
}

void Assert(bool condition, const char16_t* unit, const String& message) {
  if (!condition) AssertionFailed(unit, message);
}
