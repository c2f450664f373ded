// trelm-audit: reads the command line into AppOptions and runs the app.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "common/process_text.hpp"
#include "common/utf8_path.hpp"

namespace {

constexpr const char* kHelp =
    "Trelm Audit: find the software you pay for, choose what counts, and get your report.\n"
    "\n"
    "Usage: trelm-audit [--port N] [--no-open] [--data FOLDER]\n"
    "\n"
    "Starting it opens your browser at a page this computer serves (127.0.0.1 only). It reads your\n"
    "browser history and installed apps here, asks which tools to include, and makes your report, the\n"
    "brief for your AI and the applications log. Your history, statements and reports stay on this computer;\n"
    "anonymous usage data is sent only if you agree when first asked (beta). Stop it with Ctrl+C.\n"
    "\n"
    "  --port N        listen on port N (default: any free port)\n"
    "  --no-open       don't open the browser; print the address instead\n"
    "  --data FOLDER   keep your choices, statements and reports here (default: your user data folder)\n"
    "  --version       print the version\n";

[[noreturn]] void die_needs_value(const std::string& option) {
  std::cerr << "trelm-audit: " << option << " needs a value" << std::endl;
  std::exit(2);
}

std::string next_arg(int& index, int argc, char** argv, const std::string& option) {
  if (index + 1 >= argc) die_needs_value(option);
  return argv[++index];
}

// The leading decimal integer, as the C library reads one: leading blanks and
// a sign allowed, no digits gives 0. Values past int's range saturate, and
// binding then refuses them.
int leading_integer(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > 1'000'000) return 1'000'000;
  if (value < -1'000'000) return -1'000'000;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  trelm::use_utf8_console();
  // From here on argv holds the arguments as UTF-8, whatever the platform's own form.
  std::vector<std::string> arguments = trelm::command_line_utf8(argc, argv);
  std::vector<char*> utf8_argv = {argc > 0 ? argv[0] : nullptr};
  for (std::string& argument : arguments) utf8_argv.push_back(argument.data());
  utf8_argv.push_back(nullptr);
  argc = static_cast<int>(arguments.size()) + 1;
  argv = utf8_argv.data();

  trelm::AppOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      std::cout << kHelp;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "trelm-audit " << options.version << "\n";
      return 0;
    }
    if (argument == "--port") {
      options.port = leading_integer(next_arg(i, argc, argv, argument));
    } else if (argument == "--no-open") {
      options.open_browser = false;
    } else if (argument == "--data") {
      options.data_dir = trelm::utf8_path(next_arg(i, argc, argv, argument));
    } else if (argument == "--test-history") {
      options.test_history.push_back(trelm::utf8_path(next_arg(i, argc, argv, argument)));
    } else if (argument == "--test-apps-dir") {
      options.test_apps_dirs.push_back(trelm::utf8_path(next_arg(i, argc, argv, argument)));
    } else if (argument == "--test-as-of") {
      options.test_as_of = next_arg(i, argc, argv, argument);
    } else if (argument == "--test-stamp") {
      options.test_stamp = next_arg(i, argc, argv, argument);
      // The stamp names the report's folder: only the report route's own form may.
      if (!trelm::is_report_stamp(options.test_stamp)) {
        std::cerr << "trelm-audit: --test-stamp needs a stamp of the form YYYY-MM-DD HH.MM.SS, not \""
                  << options.test_stamp << "\"" << std::endl;
        return 2;
      }
    } else {
      std::cerr << "trelm-audit: unknown option " << argument << " (see --help)" << std::endl;
      return 2;
    }
  }
  try {
    return trelm::run_app(options);
  } catch (const std::exception& error) {
    std::cerr << "trelm-audit: " << error.what() << "\n"
              << "Press Enter to close." << std::endl;
    // Only a console has someone to press Enter; input from a pipe that
    // never ends would keep the program waiting for ever.
    if (trelm::input_is_console()) std::cin.get();
    return 1;
  }
}
