#include "detect/history_copy.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/allocated_size.hpp"
#include "common/binary_file.hpp"
#include "common/utf8_path.hpp"

namespace fs = std::filesystem;

namespace trelm {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// A sparse file is told from these on: below, a file system's own rounding
// and a database's empty pages are all it can show.
constexpr std::uintmax_t kSparseFromBytes = std::uintmax_t{8} << 20;
// Less than this share of its length on the disk is a sparse file. Not a
// half: a file system that compresses (ZFS does, and counts the compressed
// blocks) may keep a real history in a third of its length.
constexpr std::uintmax_t kSparseShare = 4;

struct Piece {
  fs::path from;
  fs::path to;
  bool required = false;  // the history itself; a side file that fails is left out
};

enum class PieceEnd { copied, failed, too_large, given_up };

struct PieceResult {
  PieceEnd end = PieceEnd::copied;
  std::error_code error;
  std::uintmax_t bytes = 0;
};

std::error_code last_error(std::errc otherwise) {
  const int number = errno;
  return number != 0 ? std::error_code(number, std::generic_category()) : std::make_error_code(otherwise);
}

HistoryCopy failed(Unread why, std::string error) { return HistoryCopy{why, std::move(error)}; }

std::string couldnt_copy(const std::error_code& error) { return "couldn't copy it (" + error.message() + ")"; }

// Why a history could not be opened, in the person's terms. Windows refuses
// a file that a running browser keeps to itself as "permission denied"; a
// POSIX system says that only of a file whose permissions keep this account
// out, which closing the browser would never mend.
Unread unread_for(const std::error_code& error) {
  if (error == std::errc::device_or_resource_busy || error == std::errc::resource_unavailable_try_again) {
    return Unread::locked;
  }
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
#ifdef _WIN32
    return Unread::locked;
#else
    return Unread::not_permitted;
#endif
  }
  return Unread::not_copied;
}

// Copies one file, at most `room` bytes of it.
PieceResult copy_piece(const Piece& piece, std::uintmax_t room, const std::function<bool()>& give_up) {
  if (give_up()) return {PieceEnd::given_up, {}, 0};
  errno = 0;
  FileHandle source = open_binary_file(piece.from);
  if (!source) return {PieceEnd::failed, last_error(std::errc::invalid_argument), 0};
  std::ofstream target(piece.to, std::ios::binary | std::ios::trunc);
  if (!target) return {PieceEnd::failed, last_error(std::errc::io_error), 0};
  std::vector<char> buffer(kPieceBytes);
  std::uintmax_t bytes = 0;
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source.get());
    if (got > room - bytes) return {PieceEnd::too_large, {}, bytes};
    if (got > 0 && !target.write(buffer.data(), static_cast<std::streamsize>(got))) {
      return {PieceEnd::failed, last_error(std::errc::io_error), bytes};
    }
    bytes += got;
    if (got < buffer.size()) {
      if (std::ferror(source.get()) != 0) return {PieceEnd::failed, last_error(std::errc::io_error), bytes};
      break;
    }
    if (give_up()) return {PieceEnd::given_up, {}, bytes};
  }
  target.close();
  if (!target) return {PieceEnd::failed, last_error(std::errc::io_error), bytes};
  return {PieceEnd::copied, {}, bytes};
}

// The side file at `from` when it is there as a regular file.
std::optional<Piece> side_piece(const fs::path& file, const fs::path& copy, const char* suffix) {
  fs::path from = file;
  from += suffix;
  std::error_code error;
  if (!fs::is_regular_file(fs::status(from, error)) || error) return std::nullopt;
  fs::path to = copy;
  to += suffix;
  return Piece{std::move(from), std::move(to), false};
}

bool is_sparse(const fs::path& file, std::uintmax_t length, std::uintmax_t& allocated) {
  if (length <= kSparseFromBytes) return false;
  const std::optional<std::uintmax_t> on_disk = allocated_size(file);
  if (!on_disk) return false;
  allocated = *on_disk;
  return allocated < length / kSparseShare;
}

}  // namespace

HistoryCopy copy_history(const fs::path& file, const fs::path& copy, const std::function<bool()>& give_up,
                         std::uintmax_t largest) {
  std::error_code status_error;
  const fs::file_status status = fs::status(file, status_error);
  if (status_error) return failed(unread_for(status_error), couldnt_copy(status_error));
  if (!fs::exists(status)) {
    return failed(Unread::not_copied, couldnt_copy(std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  if (!fs::is_regular_file(status)) {
    return failed(Unread::not_copied, couldnt_copy(std::make_error_code(std::errc::invalid_argument)));
  }
  std::vector<Piece> pieces{{file, copy, true}};
  for (const char* suffix : {"-wal", "-journal"}) {
    if (std::optional<Piece> side = side_piece(file, copy, suffix)) pieces.push_back(std::move(*side));
  }

  // The bounds, before a byte is written.
  std::vector<std::uintmax_t> lengths;
  std::uintmax_t total = 0;
  for (auto piece = pieces.begin(); piece != pieces.end();) {
    std::error_code size_error;
    const std::uintmax_t length = fs::file_size(piece->from, size_error);
    if (size_error) {
      if (piece->required) return failed(unread_for(size_error), couldnt_copy(size_error));
      piece = pieces.erase(piece);
      continue;
    }
    lengths.push_back(length);
    total += length;
    ++piece;
  }
  const std::string too_large = "larger than " + std::to_string(largest) + " bytes";
  if (total > largest) return failed(Unread::too_large, too_large + " (" + std::to_string(total) + ")");
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    std::uintmax_t allocated = 0;
    if (is_sparse(pieces[at].from, lengths[at], allocated)) {
      return failed(Unread::sparse, "a sparse file (" + path_utf8(pieces[at].from.filename()) + ": " +
                                        std::to_string(lengths[at]) + " bytes long, " + std::to_string(allocated) +
                                        " on the disk)");
    }
  }

  std::uintmax_t room = largest;
  for (const Piece& piece : pieces) {
    const PieceResult result = copy_piece(piece, room, give_up);
    switch (result.end) {
      case PieceEnd::copied:
        room -= result.bytes;
        break;
      case PieceEnd::given_up:
        return failed(Unread::too_long, "");
      case PieceEnd::too_large:
        return failed(Unread::too_large, too_large + " (it grew as it was copied)");
      case PieceEnd::failed:
        if (piece.required) {
          return failed(unread_for(result.error), couldnt_copy(result.error));
        }
        // A torn -wal or -journal could mislead SQLite: none is better.
        std::error_code ignored;
        fs::remove(piece.to, ignored);
        break;
    }
  }
  return {};
}

}  // namespace trelm
