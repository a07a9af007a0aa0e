// A value or a human-readable failure text: how every shell operation answers.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

struct Failure {
  std::string message;
};

// Shorthand for returning a failure from a function whose Result type converts from Failure
// implicitly.
inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  // Index 0 is the value and index 1 the failure, so T may itself be any type other than Failure.
  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Ask ok() first: std::get throws std::bad_variant_access when the other alternative is held,
  // here and in error().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure.message)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return failure_; }

 private:
  std::string failure_;
  // A default-constructed result is a success with an empty error text.
  bool ok_ = true;
};

}  // namespace shell
