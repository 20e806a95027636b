#pragma once
// Every option of the command line, declared once: its names, its value, how it is
// completed, its help and how its value is read. The parser, --help and the bash completion
// are all made from this table. The options that give a setting of the catalogue
// (keying/settings_catalogue.h) take its name, range, default, description and relations
// from there, so adding one is its catalogue entry and a row that reads its value.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "batch/batch_options.h"

namespace keyfade::batch {

// How the shell completes an option's value.
enum class ValueCompletion {
  None,     // a value of the user's own (a colour, a number): nothing is offered
  Files,    // a path
  Choices,  // one of `choices`
};

struct OptionRow {
  // The catalogue's setting that the option gives, if any (keying/settings_catalogue.h): its
  // name, range, default, words and relations come from there.
  const SettingEntry* setting = nullptr;
  QString shortName;  // "o", or empty
  QString longName;   // "output"; empty for an option with a short name only
  // The value's name in --help ("PATH", "N"); empty for a flag, which takes no value.
  QString valueName;
  // The lines of its help after the column of names, split at '\n'.
  QString help;
  ValueCompletion completion = ValueCompletion::None;
  QStringList choices;  // with ValueCompletion::Choices
  // Help and version end the parsing with their action; every other option runs.
  ParsedCommandLine::Action action = ParsedCommandLine::Action::Run;
  bool repeatable = false;  // every value is read in turn; otherwise a second is an error
  bool path = false;        // the value is taken as given; other values lose surrounding blanks
  bool shortInMessages = false;  // messages name it "-j" rather than "--jobs"
  // Read before the inputs and outputs are checked, because it decides what they mean.
  bool shapesTheRun = false;
  QString needs;     // the long name of an option that must be given with it
  QString needsWhy;  // the message when `needs` is missing; empty: "--this needs --that"
  // Reads one value (empty for a flag) into the options. Gives an empty text when the value
  // is taken, or what is wrong with it, which completes the message `--name "value" ...`.
  std::function<QString(const QString& value, BatchOptions& options)> read;

  // The name messages use, as it is typed: "-j", "--key".
  QString Spoken() const;
};

const std::vector<OptionRow>& OptionTable();

// A problem of the catalogue's in the batch tool's words: settings named as options.
QString OptionProblem(const SettingProblem& problem);

}  // namespace keyfade::batch
