/*
 * Passes a descriptor from owner to owner by leaving -1 behind, the value on which Close() does
 * nothing, so a moved-from object closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace rtl::detail {

// Owns one file descriptor and closes it exactly once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : FFd(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep -1.
    if (this != &other) {
      Close();
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd = -1;
};

}  // namespace rtl::detail
