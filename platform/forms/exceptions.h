// The component library's exceptions. Each carries a message a user can act on.
#pragma once

#include <exception>
#include <string>

#include "winapi.h"

namespace forms {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  const std::u16string& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};

// A form description that cannot be read.
class EFilerError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

// A resource that the executable does not carry.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// A failed system call, with the system's error code.
class EOSError : public Exception {
 public:
  EOSError(std::u16string message, DWORD error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  DWORD ErrorCode() const { return error_code_; }

 private:
  DWORD error_code_;
};

}  // namespace forms
