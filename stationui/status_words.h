#pragma once

#include <QString>

#include "download/download_outcome.h"
#include "station/slot_view.h"

namespace uartburn::stationui {

// What a tile says of its slot's status: the large word and what is below it.
struct StatusWords {
  QString word;    // "PAUSED"
  QString detail;  // "3 failed attempts (last: no reply): replace the board,\npress Enter..."
};

// The window's words for every kind of status, in the current language (the "SlotTile" context
// of the translations), built from the status's fields: the one place where the window words
// what the engine reports.
StatusWords WordStatus(const station::SlotStatus& status);

// True when the window speaks English, the language of the engine's own words.
bool WindowInEnglish();
// A lower layer's own words (a port's error, the log's), which are English: shown in English
// only; empty in another language, where the typed values are worded instead.
QString OwnWords(const std::string& words);
// `own` in English where there are such words, else `typed`.
QString Own(const std::string& own, const QString& typed);

// Where and why an attempt ended, as the window says it.
QString OutcomeWords(const DownloadOutcome& outcome);

// A note of the station (a value that reads like blank flash, a line not saved yet), as the
// header says it: its English words in English, else built from its fields.
QString NoteWords(const station::StationNote& note);

}  // namespace uartburn::stationui
