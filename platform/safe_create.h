// Safe creation: how the file layer creates files, and keeps the files it
// made its own. Block files (block_files.h), text files (text_files.h) and
// batches of new files (file_batches.h) are created this way.
//
// Files are created safely: a new file is written as a hidden temporary file
// in its directory and takes its name only when it is closed successfully
// (flushed, synced, renamed into place, the directory synced). Until then
// the name shows the old file, or nothing. A file still being created when
// the program ends is removed (DiscardUnfinishedFiles).
//
// The files a run creates stay its own: the layer remembers each one
// (device, inode and owner) and the name it put it at. A name that held such
// a file is opened again (OpenBlockFile, OpenTextFile, PatchFile,
// TruncateFile) only while it holds that very file: never through a
// symbolic link (O_NOFOLLOW), and anything else under the name gives
// kAccessDenied, so that nobody who may write the directory can make the
// program write into another file by swapping a link in between two steps
// of a job. Files that were there before the run are opened through links
// as ever. Renaming, replacing and deleting through the layer keep the
// names up to date.
//
// The end of the program by a signal, and what killed runs leave behind,
// are temporaries.h's.
#pragma once

namespace kalvost::host {

// Removes every file still being created and closes its descriptor: the
// end of the program leaves nothing half-written behind.
void DiscardUnfinishedFiles();
// Forgets the files this run made (see the top): a new run of the program
// inside the same process (the tests) starts without them.
void ForgetMadeFiles();

}  // namespace kalvost::host
