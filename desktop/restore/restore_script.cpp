/*
 * Builds the restore job document by appending to one script_text from top to bottom, so the order
 * of the statements is the order of the elements. Markup and numbers go out through raw and the
 * number calls, while paths, commands and mail texts go through value or attribute, which escape
 * them. Optional fields decide whether their element or attribute appears at all. The helpers node
 * and abstraction write the repeated items of the lists.
 */
#include "desktop/restore/restore_script.h"

namespace qr::desktop {

namespace {

// The line end after the path falls inside the element, ahead of its closing tag.
void node(script_text& s, const CRestorePathRecord& r) {
  s.raw("<node checked=\"x\" seq=\"").signed_number(r.sequence).raw("\" offset=\"")
      .number(r.offset).raw("\">").value(r.path).raw(script_eol).line("</node>");
}

// `icon`, `package` and `text` are written raw, so they must be fixed texts that need no escaping.
void abstraction(script_text& s, const char* icon, const char* package, const char* text,
                 const restore_abstraction& a) {
  s.raw("<abstraction icon=\"").raw(icon).raw("\" pkg=\"").raw(package).raw("\"");
  if (a.place)
    s.raw(" seq=\"").signed_number(a.place->sequence).raw("\" offset=\"")
        .number(a.place->offset).raw("\"");
  s.raw(">").raw(text).raw(script_eol).line("</abstraction>");
}

}  // namespace

std::string restore_script_text(const restore_script_fields& f) {
  script_text s;
  s.line("<?xml version=\"1.0\"?>").line("<dataset>");
  s.raw("<bkpscript operation=\"restore\"");
  // The optional is tested, not the number, so a maxseq of 0 is still written.
  if (f.max_sequence) s.raw(" maxseq=\"").signed_number(*f.max_sequence).raw("\"");
  s.line("></bkpscript>");

  // The custom element is written even when both commands are empty; only its attributes are left
  // out.
  s.raw("<custom");
  if (!f.before_command.empty()) s.attribute("before", f.before_command);
  if (!f.after_command.empty()) s.attribute("after", f.after_command);
  s.line("></custom>");

  s.line("<settings>");
  s.raw("<restore").attribute("exist_action", f.exist_action).raw(" restore_acl=\"")
      .signed_number(f.restore_acl).line("\">");
  s.raw("<encryption enable=\"").flag(f.encrypt).raw("\"").attribute("keyval", f.key_digits)
      .line("></encryption>");
  s.raw("<virus enable=\"").flag(f.virus).raw("\"").attribute("action", f.virus_action)
      .line("></virus>");
  s.raw("<logging log_write_opt=\"").signed_number(f.log_write_opt).raw("\" log_notify_opt=\"")
      .signed_number(f.log_notify_opt).raw("\" print_log=\"").signed_number(f.print_log)
      .line("\"></logging>");
  if (f.mail) {
    const restore_mail_fields& m = *f.mail;
    s.raw("<mailinfo email=\"").flag(m.email).raw("\"").attribute("from", m.from)
        .attribute("send_name", m.send_name).attribute("to", m.to);
    // Only an empty cc drops its attribute; the other mail texts are written even when empty.
    if (!m.cc.empty()) s.attribute("cc", m.cc);
    s.attribute("smtp_host", m.smtp_host).raw(" smtp_auth=\"").signed_number(m.smtp_auth)
        .raw("\"").attribute("usernm", m.user_name).attribute("passwd", m.password)
        .attribute("send_subject", m.subject).raw(" retries=\"").signed_number(m.retries)
        .raw("\" time_int=\"").signed_number(m.time_interval).line("\"></mailinfo>");
  }

  s.line("<destination>");
  if (f.tape)
    s.raw("<devinfo type=\"tape\"").attribute("devname", f.tape->device_name)
        .attribute("recid", f.tape->record_id).line("></devinfo>");
  s.raw("<writedevice>").value(f.set_path).raw(script_eol).line("</writedevice>");
  s.raw("<indexfile>").value(f.index_file).raw(script_eol).line("</indexfile>");
  // A folder that is set but empty would still write an altpath, so the writers must settle
  // beforehand whether there is one.
  if (f.alternate_folder)
    s.raw("<altpath>").value(*f.alternate_folder).raw(script_eol).line("</altpath>");
  s.line("</destination>").line("</restore>").line("</settings>");

  // Both totals are the caller's figures and are not counted from the nodes below. The block is
  // written even without nodes, as when System State alone is chosen.
  s.raw("<inclusions nfiles=\"").number(f.files).raw("\" tot=\"").number(f.bytes)
      .line("\">Include:");
  s.line("<path>");
  for (const CRestorePathRecord& r : f.nodes) node(s, r);
  s.line("</path>").line("</inclusions>");
  if (!f.exclusions.empty()) {
    s.line("<exclusions>Exclude:").line("<path>");
    for (const CRestorePathRecord& r : f.exclusions) node(s, r);
    s.line("</path>").line("</exclusions>");
  }

  // This list is written even when it is empty; the registry goes into a second list of its own.
  s.line("<abstractionlist>");
  if (f.system_state)
    abstraction(s, "sysstate", "sysstate://System State", "System State", *f.system_state);
  if (f.program_database)
    abstraction(s, "database", "database://Program Database", "Program Database",
                *f.program_database);
  s.line("</abstractionlist>");
  if (f.registry) {
    s.line("<abstractionlist>");
    // The empty braces make an abstraction without a place, so no seq or offset is written.
    abstraction(s, "registry", "registry://Windows Registry", "Windows Registry", {});
    s.line("</abstractionlist>");
  }
  s.line("</dataset>");
  return std::move(s.str());
}

}  // namespace qr::desktop
