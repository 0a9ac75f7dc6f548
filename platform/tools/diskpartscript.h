#pragma once

#include <QList>
#include <QString>

#include <optional>

// The scripts that the disk tool runs ("diskpart /s <script>"): one command a line, words
// in any letter case, blanks around them and around "=" as they come, options in any
// order, a value in double quotes (label="WinPE") taken as it stands.
//
//   SELECT VOLUME <letter>         also VOLUME=<letter>, the letter with or without ":"
//   CLEAN
//   CREATE PARTITION PRIMARY [SIZE=<MB>]
//   FORMAT FS=<FAT32|NTFS> [QUICK] [LABEL=<label>]
//   ASSIGN LETTER <letter>         also LETTER=<letter>
//   ACTIVE
namespace rq::diskpart {

struct Command
{
    enum class Kind { SelectVolume, Clean, CreatePartitionPrimary, Format, AssignLetter, Active };
    Kind kind = Kind::Clean;
    int line = 0;                  // in the script, from 1
    QString letter;                // SelectVolume, AssignLetter: "E"
    std::optional<quint64> sizeMb; // CreatePartitionPrimary
    QString fileSystem;            // Format: "FAT32" or "NTFS"
    bool quick = false;            // Format
    QString label;                 // Format

    bool operator==(const Command &) const = default;
};

struct Script
{
    QList<Command> commands;
    // Empty when every line was understood; otherwise what the first line that was not
    // says ("line 2: ..."), and no command is given, so that nothing of a script with a
    // mistake in it runs.
    QString error;
};

Script parse(const QString &text);

} // namespace rq::diskpart
