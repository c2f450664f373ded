// The two Markdown texts made from an audit document: the person's own report
// and the brief the person hands to an AI coding assistant. Both read the
// document only and return the whole text; no state, safe from any thread.
// A value of the wrong kind in the document fails with the JSON library's
// type error, unchanged.
#pragma once

#include <string>

#include "audit/audit_json.hpp"

namespace trelm {

// report.md: what the person pays, what to do with each tool, where to start
// saving, what renews soon and what the audit cannot see.
std::string render_report(const AuditJson& audit);

// brief-for-your-ai.md: ten sections written to the assistant, ending with the
// decision set as JSON.
std::string render_brief(const AuditJson& audit);

}  // namespace trelm
