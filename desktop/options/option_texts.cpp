/*
 * Holds the wording of the option pages' messages and finds it by number. The fixed texts sit in
 * one table that message_text scans from the top; a text with a part known only at run time, such
 * as a path, is put together by its own function.
 */
#include "desktop/options/option_texts.h"

#include <utility>

namespace qr::desktop::options {
namespace {

// Each id must stay unique, since the scan stops at the first match and a second row would never
// be shown. Limits are written out in the wording: 431 says 8 to 20, so a change of
// max_secret_key_length needs a change here too.
const std::pair<int, const char*> messages[] = {
    {47, "Verification failed.  Please re-enter and re-verify the secret key value."},
    {48, "Missing temporary restore file location.  Please re-enter."},
    {49, "Do you wish to add the selected file extension(s) to the excluded file extension "
         "list?"},
    {374, "The path entered is not a valid directory path.  Please re-enter or click on the "
          "\"...\" button to correct."},
    {408, "This field cannot be blank.  Please enter a chunk size."},
    {409, "This field cannot be blank.  Please enter an amount to leave free."},
    {410, "You must enter a secret key.  Please enter a secret key value."},
    {412, "Test email not sent successfully.  Please check your email settings for any "
          "errors."},
    {413, "Test email sent successfully."},
    {428, "You must enter a retry value between 0 and 5.  Please re-enter a retry value."},
    {429, "You must enter a timeout value between 1 and 30.  Please re-enter a timeout value."},
    {431, "The secret key character length must be between 8 - 20 characters long.  Please "
          "re-enter the secret key."},
    {432, "You must enter alphanumeric characters only ( A-Z, a-z, 0-9 ).  Please re-enter the "
          "secret key."},
    {433, "Missing secret key"},
    {434, "Invalid secret key"},
    {435, "Verification failed"},
    {443, "Your email settings are incomplete.  You can not save your current option to email "
          "logs without configuring your email settings.  Click on \"Retry\" to configure your "
          "email settings.  Click on \"Cancel\" to continue without saving your email "
          "settings."},
    {444, "Please check the appropriate box for the type of logs you want emailed."},
    {471, "Your email settings are incomplete.  You can not save your current option to email "
          "logs without configuring your email settings.  Please complete your email "
          "configuration."},
    {482, "WARNING:  Selecting this option causes the media to be overwritten without further "
          "prompting or confirmation."},
    {501, "Are you sure you want to remove the selected filter(s)?"},
};

}  // namespace

std::string message_text(int id) {
  // The rows need no order for this scan; 48 passes the row of 47 and returns the second text.
  for (const auto& [number, text] : messages)
    if (number == id) return text;
  // no_message (0) has no row, so it ends here as well.
  return {};
}

// The path goes in front unquoted and unchanged.
std::string not_a_program_text(const std::string& path) {
  return path +
         " is not a program that can be run.  Choose a program, or a script that may "
         "be executed.";
}

}  // namespace qr::desktop::options
