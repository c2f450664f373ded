#include "app/app.hpp"

#include <httplib.h>

#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/guarded_server.hpp"
#include "app/launch_file.hpp"
#include "app/leftovers.hpp"
#include "app/route_table.hpp"
#include "app/routes.hpp"
#include "app/running_page.hpp"
#include "app/state_change.hpp"
#include "common/file_bytes.hpp"
#include "common/file_owner.hpp"
#include "common/folder_lock.hpp"
#include "common/free_memory.hpp"
#include "common/ir_error.hpp"
#include "common/open_browser.hpp"
#include "common/process_text.hpp"
#include "common/socket_io.hpp"
#include "common/stop_cleanup.hpp"
#include "common/utf8_path.hpp"
#include "detect/catalog.hpp"

namespace trelm {
namespace {

nlohmann::json load_catalog(const std::filesystem::path& catalog_path) {
  if (catalog_path.empty()) return nlohmann::json::parse(catalog_json);
  std::optional<std::string> text = read_file_bytes(catalog_path);
  if (!text) throw IrError(path_utf8(catalog_path) + ": cannot open");
  return nlohmann::json::parse(*text);
}

std::filesystem::path chosen_data_dir(const AppOptions& options) {
  return options.data_dir.empty() ? default_data_dir() : options.data_dir;
}

// A path that is not UTF-8 (Linux allows any bytes) could not be shown in the
// page's documents, which are UTF-8: the first report would write its files
// and then fail, and every state view after it. Refused before anything is made.
void refuse_a_folder_that_is_not_utf8(const std::filesystem::path& folder) {
  const std::string text = path_utf8(folder);
  if (!is_utf8(text)) throw IrError("the data folder's path is not valid UTF-8: " + utf8_shown(text));
}

// Whether this start made the folder: only such a folder is made owner-only
// (once the lock is held); one that was there keeps the mode its owner gave
// it, a shared folder's sticky bit among them.
bool create_private_folder(const std::filesystem::path& folder) { return std::filesystem::create_directories(folder); }

// The words for a data folder, or the lock file in it, of another account,
// which could change or remove the person's choices there at any time.
IrError belongs_to_another_account(const std::string& what, const std::string& owner) {
  return IrError(what + " belongs to the account " + owner +
                 ", not to you: that account could change or remove your choices there, so Trelm won't use it; "
                 "choose a folder of your own with --data");
}

// Before anything is read or written in it, the lock file included.
void refuse_a_folder_of_another_account(const std::filesystem::path& folder) {
  if (std::optional<std::string> owner = other_owner(folder)) {
    throw belongs_to_another_account("the data folder " + path_utf8(folder), *owner);
  }
}

// Only once the lock is held, so that a start that is then refused changes
// nothing; a failure leaves the mode as it was.
void make_owner_only(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               ignored);
}

// The library's defaults, but for the guards against slow and flooding
// clients, which its defaults leave open: eight connections that dripped
// their headers held every worker.
ServerGuards server_guards(const App& app) {
  ServerGuards guards;
  guards.least_workers = std::max(8u, std::thread::hardware_concurrency() - 1);
  guards.body_limit = body_limit;
  guards.after_reply = give_back_memory_after;
  guards.refusal_headers = security_headers(app.connect_src);
  return guards;
}

// The data folder is held by another program; run_app looks for the way
// back to that program's page before it reports this.
class DataFolderInUse : public IrError {
 public:
  using IrError::IrError;
};

// Two programs writing one data folder lose each other's changes, and one's
// start-up sweep takes the other's files while they are written: a second
// program on a folder in use ends before it reads, sweeps or writes anything.
void lock_data_folder(App& app) {
  const std::filesystem::path file = lock_file(app.data.data_dir);
  app.folder_lock = std::make_unique<FolderLock>(file);
  switch (app.folder_lock->outcome()) {
    case FolderLock::Outcome::held:
      return;
    case FolderLock::Outcome::busy:
      throw DataFolderInUse("Trelm Audit is already running with the data folder " + path_utf8(app.data.data_dir) +
                            "; use the page it opened, or stop it first");
    case FolderLock::Outcome::other_owner:
      throw belongs_to_another_account(path_utf8(file), app.folder_lock->owner());
    case FolderLock::Outcome::cannot_open:
      break;
  }
  throw IrError(path_utf8(file) + ": cannot open");
}

void bind_loopback(App& app) {
  const int port = app.options.port;
  // One listener per port: the library's default shares the port with any
  // other program that asks to, and half the page's requests would reach it.
  app.server->set_socket_options([](socket_t socket) { listen_alone(static_cast<SocketHandle>(socket)); });
  bool bound = false;
  if (port == 0) {
    app.bound_port = app.server->bind_to_any_port("127.0.0.1");
    bound = app.bound_port > 0;
  } else if (port > 0 && port <= 65535) {
    // A port outside the range would wrap to another one; it is refused instead.
    bound = app.server->bind_to_port("127.0.0.1", port);
    if (bound) app.bound_port = port;
  }
  if (bound) allow_connection_bursts(*app.server);
  if (!bound) {
    app.bound_port = 0;
    throw IrError(port == 0 ? "trelm app: couldn't listen on 127.0.0.1"
                            : "trelm app: couldn't listen on 127.0.0.1:" + std::to_string(port));
  }
}

}  // namespace

App::App(AppOptions app_options) : options(std::move(app_options)) {}
App::~App() = default;

std::string make_token() {
  std::random_device random("default");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (int i = 0; i < 32; ++i) {
    std::uint32_t value = random();
    token += kHex[value & 0xF];
    token += kHex[(value >> 4) & 0xF];
  }
  return token;
}

std::filesystem::path default_data_dir() {
  std::optional<std::string> appdata = environment_utf8("APPDATA");
  return utf8_path(appdata.value_or(".")) / "Trelm Audit";
}

std::string choose_telemetry_url(const std::string& telemetry) {
  std::string url = telemetry;
  if (url == "default") {
    url = environment_utf8("TRELM_TELEMETRY_URL").value_or(TRELM_TELEMETRY_DEFAULT);
  }
  return url == "off" ? "" : url;
}

std::string connect_src_for(const std::string& telemetry_url) {
  if (telemetry_url.empty()) return "'self'";
  std::size_t scheme_end = telemetry_url.find("://");
  if (scheme_end == std::string::npos) return "'self' ";
  std::size_t path_start = telemetry_url.find('/', scheme_end + 3);
  return "'self' " + telemetry_url.substr(0, path_start);
}

void start_app(App& app) {
  // Before any route runs: what a large route frees must not stay in its
  // worker's pool.
  limit_kept_memory();
  {
    // Loading the stored work is the first change of it; nothing waits for the lock yet.
    StateChange start(app);
    AppData& data = app.changeable_data_;
    // The catalog first: nothing below is any use without it.
    data.catalog = load_catalog(app.options.catalog_path);
    // The data folder is created before anything is read from it, and is
    // the person's own.
    data.data_dir = chosen_data_dir(app.options);
    refuse_a_folder_that_is_not_utf8(data.data_dir);
    const bool made = create_private_folder(data.data_dir);
    refuse_a_folder_of_another_account(data.data_dir);
    // Before the folder is read: what another program holds is not loaded.
    lock_data_folder(app);
    if (made) make_owner_only(data.data_dir);
    app.data_folder_open_to_others = is_open_to_others(data.data_dir);
    start.reload();
    // A new token every start, so a page left open from an earlier run is refused.
    app.page_token = make_token();
    app.telemetry_url = choose_telemetry_url(app.options.telemetry);
    app.connect_src = connect_src_for(app.telemetry_url);
    data.telemetry_off = app.telemetry_url.empty();
    // Queued only when the person agreed in an earlier run.
    start.record("start", nlohmann::json::object());
  }
  // The server with the library's defaults, but guarded, and a body limit that fits every route's.
  app.server = make_guarded_server(server_guards(app));
  app.server->set_payload_max_length(largest_body_limit());
  register_routes(app);
  // Loopback only: the page and its data never face the network.
  bind_loopback(app);
}

std::string page_address(const App& app) {
  return "http://127.0.0.1:" + std::to_string(app.bound_port) + "/#t=" + app.page_token;
}

void print_banner(const App& app, std::ostream& out) {
  out << "Trelm Audit is running on this computer only.\n"
      << "Open: " << page_address(app) << "\n"
      << "Your data stays in " << path_utf8(app.data.data_dir) << "\n";
  if (app.data_folder_open_to_others) out << "Others on this computer may look into it: its permissions let them in.\n";
  out << "Stop it with Ctrl+C when you're done.\n" << std::flush;
}

int serve(App& app) {
  app.server->listen_after_bind();
  return 0;
}

int run_app(const AppOptions& options) {
  App app(options);
  // Ctrl+C, the way the person is told to stop it, must not leave a copy of
  // a browser history behind.
  remove_in_use_folders_on_stop();
  try {
    start_app(app);
  } catch (const DataFolderInUse&) {
    // Most often the person closed the page's tab and started Trelm again to
    // find it: the running program's page is the way back, not a refusal.
    if (reach_running_page(app.data.data_dir, options.open_browser, std::cout, pause_before_looking_again)) return 0;
    throw;
  }
  // What an earlier run left, gone before the first request is served.
  remove_leftovers(app.data.data_dir);
  // The browser is sent to a page that holds the address, so that no command
  // line this program starts carries the token. The page stays for the whole
  // run, browser or not, so that a second start can send the browser back to
  // this run's page; written before the banner, so it is there once the
  // banner is. It goes when this run ends.
  const LaunchFile launch(app.data.data_dir, page_address(app));
  // The banner is printed whether or not a browser opens: it is the way in.
  print_banner(app, std::cout);
  if (options.open_browser && !launch.path().empty()) open_in_browser(launch.path());
  return serve(app);
}

}  // namespace trelm
