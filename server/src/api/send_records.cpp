/*
 * Turns a draft snapshot back into a save request, copying the recipient lines as they stand and
 * taking the attachments from the snapshot rather than its draft.
 */
#include "server/src/api/send_records.hpp"

namespace zarno::server::api {

DraftRequest DraftRequest::of(const bucket::DraftSnapshot& snapshot) {
  const auto& draft = snapshot.draft;
  return {.from = draft.from,
          .to = draft.to,
          .subject = draft.subject,
          .body_html = draft.body_html,
          .body_text = draft.body_text,
          .reply_to = draft.reply_to,
          .attachments = snapshot.inputs(),
          .cc = draft.cc,
          .bcc = draft.bcc};
}

}  // namespace zarno::server::api
