// Envelope layouts: ".ENV" text files of exactly seven lines, each of seven
// "@"-terminated entries. Entries 1-3 are shared by the whole layout (those
// of line 1 stand on every line), entries 4 and 5 belong to their line, and
// entries 6 and 7 are carried through as read. One full-screen editor serves
// the new layout, the changed one and the menu that offers both. This
// program edits and stores layouts; it prints nothing.
#pragma once

#include <array>

#include "platform/dos_string.h"

namespace kalvost {

constexpr int kEnvelopeLines = 7;
constexpr int kEnvelopeItems = 7;

struct EnvelopeState {
  FileName envelopeName;
  std::array<DosString<255>, kEnvelopeLines + 1> envelopeLines;  // 1-7 as stored
  std::array<DosString<80>, kEnvelopeItems + 1> envelopeItems;   // 1-7 of the line worked on
  DosString<255> sharedItems;  // entries 1-3 of line 1, each followed by "@"
};

extern EnvelopeState envelopes;

void ResetEnvelopeState();

// Lines 1-7 := five "@" each (all entries empty).
void DefaultEnvelope();
// DefaultEnvelope, then up to seven lines of envelopeName. Gives the open
// result; a file that cannot be opened empties envelopeName and leaves the
// default layout.
int ReadEnvelope();
// Writes lines 1-7 to envelopeName and empties the name; true when the
// layout was saved. A layout that cannot be created is reported with the
// file check's numbers; a failing write is a run-time error.
bool WriteEnvelope();
// Line j into envelopeItems.
void ParseEnvelopeLine(int j);
// envelopeItems into line j; line 1 sets sharedItems, the other lines take
// their entries 1-3 from it.
void BuildEnvelopeLine(int j);
// Rows 3-21 of the editor.
void ShowEnvelope();
// The editor: Enter walks through entries 1-5 of line 1 and entries 4 and 5
// of lines 2-7, Esc ends it.
void EditEnvelope();

// MAKEENVELOPE.
void RunMakeEnvelope();
// MODIFYENVELOPE.
void RunModifyEnvelope();
// /ENVELOPE: the choice between the two, until Esc.
void RunEnvelopeMenu();

}  // namespace kalvost
