// GET /, /app.css, /favicon.svg and /app.js: the page's embedded files, byte
// for byte.
#include <httplib.h>

#include <string_view>

#include "app/handlers.hpp"
#include "app/page_files.hpp"

namespace trelm {
namespace {

// The body's length comes from the view's size, not from a terminating zero, so a file holding NUL
// bytes is still sent whole.
void send_page_file(httplib::Response& response, std::string_view text, const char* content_type) {
  response.status = 200;
  response.set_content(text.data(), text.size(), content_type);
}

}  // namespace

// Each page route ignores the app and the request, so every query or header gets the same bytes;
// only the content type differs between routes.
void handle_index_html(const App&, const httplib::Request&, httplib::Response& response) {
  send_page_file(response, index_html, "text/html; charset=utf-8");
}

void handle_app_css(const App&, const httplib::Request&, httplib::Response& response) {
  send_page_file(response, app_css, "text/css; charset=utf-8");
}

void handle_favicon_svg(const App&, const httplib::Request&, httplib::Response& response) {
  send_page_file(response, favicon_svg, "image/svg+xml");
}

void handle_app_js(const App&, const httplib::Request&, httplib::Response& response) {
  send_page_file(response, app_js, "text/javascript; charset=utf-8");
}

}  // namespace trelm
