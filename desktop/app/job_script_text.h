#pragma once
// Whether a job file's text is a whole job script: a well-formed document that ends with its
// dataset's end tag and whose dataset holds a bkpscript element. The XML reader forgives a
// document cut short, and the engine would only say in its error log that it could not read
// the job; a job file is checked here first, so one cut short, or another file given a job's
// name, is refused with a message before anything is started or opened.

#include <string>

#include "foundation/xml_doc.h"

namespace qr::desktop {

// Parses `text` into `document`; the dataset's bkpscript element, or nullptr when the text is
// not a whole job script.
xml_node* job_script_element(const std::string& text, xml_doc& document);

bool is_job_script(const std::string& text);

}  // namespace qr::desktop
