// A small catalog in the shape of the built-in one, for the detection tests:
// a vendor with app hosts (Slack), one without (Zoom), a domain of a later
// vendor lying under an earlier one (Dropbox, Dropbox Sign), product-name
// patterns (Atlassian) and a category the catalog does not describe.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace trelm::testing {

inline nlohmann::json fixture_catalog() {
  return nlohmann::json::parse(R"({
    "about": "fixture",
    "catalog_version": "0.1",
    "categories": {
      "chat": {"path": "keep", "why": "where you talk with other people"},
      "files": {"path": "keep", "why": "file storage and sharing"},
      "meetings": {"path": "keep", "why": "live video"},
      "projects": {"path": "build", "why": "tasks and boards"},
      "signatures": {"path": "keep", "why": "legal standing"}
    },
    "vendors": [
      {"vendor": "Slack", "category": "chat", "domains": ["slack.com"], "app_hosts": ["app.slack.com", "files.slack.com"]},
      {"vendor": "Dropbox", "category": "files", "domains": ["dropbox.com", "db.tt"], "app_hosts": ["dropbox.com"]},
      {"vendor": "Zoom", "category": "meetings", "domains": ["zoom.us"]},
      {"vendor": "Atlassian", "category": "projects", "domains": ["atlassian.com", "atlassian.net"], "app_hosts": ["atlassian.net"], "apps": ["Jira", "Confluence"]},
      {"vendor": "Dropbox Sign", "category": "signatures", "domains": ["hellosign.com", "sign.dropbox.com"], "apps": []},
      {"vendor": "Pipedrive", "category": "crm", "domains": ["pipedrive.com"], "app_hosts": ["app.pipedrive.com"]}
    ]
  })");
}

}  // namespace trelm::testing
