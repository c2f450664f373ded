// POST /api/statement and POST /api/statement/remove: the card and bank
// statements kept in the data folder's "statements" folder.
#include <httplib.h>

#include <future>
#include <string>
#include <system_error>
#include <utility>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/incoming_uploads.hpp"
#include "app/own_folder.hpp"
#include "app/request_body.hpp"
#include "app/state_change.hpp"
#include "app/statement_name.hpp"
#include "common/durable_file.hpp"
#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"
#include "discover/statement_charges.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The body, written into the upload's staged file as it comes, a few
// hundred KiB at a time: the library hands it over 4 KiB at a time, and a
// write for each cost more than the receiving.
enum class Received { whole, cut_short, not_written };

Received receive_into(IncomingUpload& upload, const httplib::ContentReader& body) {
  constexpr std::size_t kPieceBytes = 256u << 10;
  std::string piece;
  piece.reserve(kPieceBytes);
  bool written = upload.file().is_open();
  const bool whole = body([&](const char* data, std::size_t size) {
    piece.append(data, size);
    if (piece.size() >= kPieceBytes) {
      written = written && upload.file().append(piece);
      piece.clear();
    }
    return written;
  });
  written = written && upload.file().append(piece);
  if (!written) return Received::not_written;
  return whole ? Received::whole : Received::cut_short;
}

// The received upload forced to the disk, and its rows counted from the
// file meanwhile: the two take about as long, and neither changes the file.
// No lock is needed: forget leaves a claimed file alone.
struct FinishedUpload {
  bool written = false;
  StatementReading reading;
};

FinishedUpload finish(IncomingUpload& upload) {
  std::future<StatementReading> counted =
      std::async(std::launch::async | std::launch::deferred, [&upload] { return read_statement(upload.path()); });
  FinishedUpload finished;
  finished.written = upload.file().finish();
  finished.reading = counted.get();
  return finished;
}

// The upload is checked before it replaces anything, so a refused file never
// costs the person a statement already stored under the same name. When
// the content holds no rows, the folder is as it was. The reading is that
// of the stored file, which the state view then need not make.
StatementReading store_statement(const fs::path& folder, const std::string& file, IncomingUpload& upload,
                                 FinishedUpload finished) {
  const fs::path target = folder / utf8_path(file);
  make_own_folder(folder);
  if (!finished.written) throw IrError(path_utf8(target) + ": cannot write");
  if (finished.reading.rows == 0) {
    upload.discard();
    return std::move(finished.reading);
  }
  upload.move_to(target);
  sync_folder(folder);
  return std::move(finished.reading);
}

// A folder itself, not a link to one: the person's, which neither an
// upload nor a removal of that name replaces.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

}  // namespace

void handle_statement(App& app, const httplib::Request& request, const httplib::ContentReader& body,
                      httplib::Response& response) {
  const std::string name = request.has_param("name") ? request.get_param_value("name") : "statement.csv";
  const std::string file = statement_file_name(name);
  const fs::path& data_dir = app.data.data_dir;
  // Received, written and counted before the lock is taken, as every body
  // is received: a slow sender or a long count holds up no other route.
  IncomingUpload upload(app.incoming_uploads, data_dir, file);
  switch (receive_into(upload, body)) {
    case Received::whole:
      break;
    case Received::not_written:
      throw IrError(path_utf8(statements_folder(data_dir) / utf8_path(file)) + ": cannot write");
    case Received::cut_short:
      // A statement cut short would be stored as if it were the whole file.
      send_json(response, {{"error", file + ": the upload did not arrive whole, so Trelm kept nothing of it"}}, 400);
      return;
  }
  FinishedUpload finished = finish(upload);
  StateChange change(app);
  const fs::path folder = statements_folder(change.data().data_dir);
  if (is_folder(folder / utf8_path(file))) {
    upload.discard();
    send_json(
        response,
        {{"error", file + ": a folder of that name is in the statements folder, so Trelm kept nothing of the upload"}},
        409);
    return;
  }
  StatementReading reading = store_statement(folder, file, upload, std::move(finished));
  if (reading.rows == 0) {
    const std::string cause = reading.why.empty() ? "" : ". " + reading.why;
    send_json(response,
              {{"error", file + ": no rows Trelm can read (a CSV with a date, a description and an amount)" + cause}},
              400);
    return;
  }
  change.data().statement_counts.keep(file, folder / utf8_path(file), std::move(reading));
  change.reply_with_view(response);
}

void handle_statement_remove(App& app, const httplib::Request& request, httplib::Response& response) {
  const json body = parse_json_body(request.body);
  const std::string file = statement_file_name(body_member(body, "name", std::string()));
  StateChange change(app);
  const fs::path folder = statements_folder(change.data().data_dir);
  // A linked folder is not the program's: nothing in it is listed, and
  // nothing there is removed either.
  const fs::path target = folder / utf8_path(file);
  std::error_code error;
  if (!is_link(folder) && !is_folder(target)) fs::remove(target, error);
  // Saying 200 while the file stays would tell the person it is gone.
  if (error) throw IrError("Trelm could not delete the statement; still there: " + path_utf8(target));
  change.data().statement_counts.drop(file);
  change.reply_with_view(response);
}

}  // namespace trelm
