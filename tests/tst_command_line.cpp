// SPDX-License-Identifier: MIT
#include "capture_options.h"
#include "command_line.h"
#include "convert_options.h"
#include "shell_quoted.h"
#include "window_options.h"

#include <QTest>

#include <array>

namespace {

// Checks command-line parsing at two levels: the general parser against the small option table
// below, then the parsers that the convert, capture and window programs build their settings with.
// Most tests are a pair: a _data slot fills a table of argument lines and expected results, and
// the slot it is named after runs once per row. The parsing slots split the line into words, parse
// them and flatten the outcome into one string, be it the settings or the text of a UsageError. A
// single comparison therefore covers success and refusal alike. The remaining tests check number
// reading, shell quoting and the width of the help texts.
const std::array<KnownOption, 4> Known{{
    {"verbose", 'v', false},
    {"version", 0, false},
    {"output", 'o', true},
    {"jobs", 'j', true},
}};

// Splits at spaces and drops empty pieces, so "-j 4 a" gives three words and "" gives none. No
// shell quoting is understood: a row can't hold an argument that is empty or has a space in it.
std::vector<std::string> words(const QString &line)
{
    std::vector<std::string> result;
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.push_back(word.toStdString());
    return result;
}

// "name=value;name;..." then "|" and the operands, for comparing a whole parse.
QString shown(const CommandLine &line)
{
    QStringList options, operands;
    // An empty value is printed as the bare name, so a flag and an option given as "--output="
    // look the same here: "--output= a" shows as "output|a".
    for (const GivenOption &option : line.options)
        options << QString::fromStdString(option.longName)
                       + (option.value.empty() ? QString() : QLatin1Char('=') + QString::fromStdString(option.value));
    for (const std::string &operand : line.operands)
        operands << QString::fromStdString(operand);
    // The bar stays even when one side is empty, so "|a b" is a parse without options and
    // "output=x.bmp|" one without operands.
    return options.join(QLatin1Char(';')) + QLatin1Char('|') + operands.join(QLatin1Char(' '));
}

} // namespace

// Qt Test pairs a slot with its rows by name: parse with parse_data, and so on. QFETCH finds a
// column by its name and type, so both must agree with the addColumn call that made it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("parsed"); // or the usage error
        QTest::newRow("operands only") << "a b"
                                       << "|a b";
        QTest::newRow("long flag") << "--verbose a"
                                   << "verbose|a";
        // Options may follow operands, and the operands keep their order among themselves.
        QTest::newRow("options after operands") << "a --verbose b"
                                                << "verbose|a b";
        QTest::newRow("value after =") << "--output=x.bmp"
                                       << "output=x.bmp|";
        QTest::newRow("value as next word") << "--output x.bmp a"
                                            << "output=x.bmp|a";
        // An option that needs a value takes the next word whatever it looks like. Here
        // "--verbose" is the value of output and not a second option.
        QTest::newRow("value that looks like an option") << "--output --verbose"
                                                         << "output=--verbose|";
        // The = settles that a value was given, though it is empty: there is no complaint about a
        // missing argument, and "a" stays an operand instead of being taken as the value.
        QTest::newRow("empty value after =") << "--output= a"
                                             << "output|a";
        // "--verb" parts from version at its fourth letter, which leaves verbose alone. "--out=o"
        // is matched by the part before the =.
        QTest::newRow("unambiguous start") << "--verb --out=o"
                                           << "verbose;output=o|";
        QTest::newRow("exact name beats a longer one") << "--jobs=2"
                                                       << "jobs=2|";
        QTest::newRow("short flag") << "-v a"
                                    << "verbose|a";
        QTest::newRow("short value attached") << "-j4 a"
                                              << "jobs=4|a";
        QTest::newRow("short value next") << "-j 4 a"
                                          << "jobs=4|a";
        // v takes no value, so reading goes on to the next letter of the same word. o does take
        // one and ends the word, so its value is the word that follows.
        QTest::newRow("grouped shorts, value last") << "-vo x"
                                                    << "verbose;output=x|";
        // With letters left over after o, the rest of the word is its value: x.bmp is not read as
        // more short options.
        QTest::newRow("grouped, value attached") << "-vox.bmp"
                                                 << "verbose;output=x.bmp|";
        QTest::newRow("dash alone is an operand") << "- a"
                                                  << "|- a";
        // The "--" itself is dropped from the operands; what follows it is kept unread, dashes
        // included.
        QTest::newRow("double dash ends options") << "-- --verbose -v"
                                                  << "|--verbose -v";
        QTest::newRow("unknown long") << "--frob"
                                      << "unrecognized option '--frob'";
        // Both names that begin with "ver" are listed, in the order of the table.
        QTest::newRow("ambiguous") << "--ver"
                                   << "option '--ver' is ambiguous; possibilities: '--verbose' '--version'";
        // An empty name is the start of every name in the table, yet it has to be reported as
        // unrecognized and not as ambiguous. The message quotes the part before the = only.
        QTest::newRow("no name before =") << "--=x"
                                          << "unrecognized option '--'";
        QTest::newRow("unknown short") << "-x"
                                       << "invalid option -- 'x'";
        // A valid letter before the bad one doesn't save the word: the whole parse is refused, and
        // the message names the letter at fault, not the group.
        QTest::newRow("unknown short in a group") << "-vx"
                                                  << "invalid option -- 'x'";
        QTest::newRow("long value missing") << "a --output"
                                            << "option '--output' requires an argument";
        QTest::newRow("short value missing") << "-o"
                                             << "option requires an argument -- 'o'";
        // The message names the option without the value that was given to it.
        QTest::newRow("value to a flag") << "--verbose=yes"
                                         << "option '--verbose' doesn't allow an argument";
    }
    void parse()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, parsed);
        const std::vector<std::string> given = words(arguments);
        // Filled from the parsed line or from the error's text. A row that expects an error thus
        // fails when the parse succeeds, and the other way round.
        QString result;
        try {
            result = shown(ParseCommandLine(given, Known));
        } catch (const UsageError &error) {
            result = QString::fromStdString(error.what());
        }
        QCOMPARE(result, parsed);
    }

    void wholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "16" << 16;
        QTest::newRow("leading zero") << "07" << 7;
        QTest::newRow("below") << "0" << -1;
        QTest::newRow("above") << "17" << -1;
        // The number 3 would be in range, here and in the rows with a space or letters. They are
        // refused for their form: a sign, a space or anything else besides digits is not skipped.
        QTest::newRow("sign") << "+3" << -1;
        QTest::newRow("negative") << "-3" << -1;
        QTest::newRow("space") << " 3" << -1;
        QTest::newRow("trailing letters") << "3x" << -1;
        QTest::newRow("fraction") << "2.5" << -1;
        QTest::newRow("empty") << "" << -1;
        // Twenty nines are beyond 64 bits too, so the value has to be refused as too large and
        // must not wrap round to something within 1 to 16.
        QTest::newRow("beyond int") << "99999999999999999999" << -1;
    }
    void wholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // Both limits belong to the range: 1 and 16 pass, 0 and 17 don't. As the range starts at
        // 1, the -1 put in for a refusal can't be mistaken for a number that was read.
        QCOMPARE(WholeNumber(text.toStdString(), 1, 16).value_or(-1), value);
    }

    // The cases the tool's test can't compare with ls, or that ls writes in a
    // longer way of its own; each is what bash reads back as the name.
    void shellQuoted_data()
    {
        // The columns hold bytes and not QString, because some names below are not valid UTF-8 and
        // would not survive a conversion to text.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("SCREEN.GRB") << QByteArray("SCREEN.GRB");
        // Without the quotes an empty name would vanish from a command line instead of being an
        // argument of its own.
        QTest::newRow("empty") << QByteArray() << QByteArray("''");
        // A lone { is a word with a meaning of its own in bash, so it is quoted; within a longer
        // word, as in the next row, the same character needs nothing.
        QTest::newRow("a brace alone") << QByteArray("{") << QByteArray("'{'");
        QTest::newRow("braces in a word") << QByteArray("a{b}") << QByteArray("a{b}");
        // ~ and # are special to the shell at the start of a word. Between letters they are
        // ordinary characters, so the name stays bare.
        QTest::newRow("tilde and hash inside") << QByteArray("a~b#c") << QByteArray("a~b#c");
        // Double quotes can hold an apostrophe as it is, and this name has nothing else that is
        // special inside them.
        QTest::newRow("quote and space: double quotes") << QByteArray("it's a.grb") << QByteArray("\"it's a.grb\"");
        // A dollar sign keeps its meaning inside double quotes, so single quotes are needed. They
        // can't hold an apostrophe: the quotes are closed, \' is written, and they are opened
        // again.
        QTest::newRow("quote and dollar: single quotes") << QByteArray("it's$") << QByteArray(R"('it'\''s$')");
        QTest::newRow("backslash") << QByteArray(R"(a\b)") << QByteArray(R"('a\b')");
        // Three pieces side by side make one word: 'a', then $'\n\'' and then 'b'. The apostrophe
        // right after the newline stays in the $'...' piece, where a backslash can escape it.
        QTest::newRow("quote after a newline") << QByteArray("a\n'b") << QByteArray(R"('a'$'\n\'''b')");
        // Control bytes without a short escape are written as three octal digits: 0x7f is 177.
        QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray(R"('a'$'\177')");
        // The name starts with a byte that needs $'...', so the ordinary quoted piece before it is
        // empty; that is the '' in front. The rest of the name, [2J, goes back into plain quotes.
        QTest::newRow("escape first") << QByteArray("\x1b[2J") << QByteArray(R"(''$'\033''[2J')");
        // 0xc3 opens a UTF-8 sequence of two bytes, but ( can't be the second. The first byte
        // alone is escaped, as octal 303, and ( is kept as a character of its own.
        QTest::newRow("not UTF-8") << QByteArray("\xc3(") << QByteArray(R"(''$'\303''(')");
        QTest::newRow("four-byte UTF-8 as it is")
            << QByteArray("\xf0\x9f\x93\xb7.grb") << QByteArray("\xf0\x9f\x93\xb7.grb");
        // 0xe2 announces three bytes and the name ends after two. Both are escaped, as octal 342
        // and 202.
        QTest::newRow("truncated UTF-8") << QByteArray("\xe2\x82") << QByteArray(R"(''$'\342\202')");
    }
    void shellQuoted()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(ShellQuoted(name.toStdString())), shown);
    }

    // One line with most options set, then a line with a lone file for the defaults. A field that
    // the parser mixes up with another would show in the first half, a changed default in the
    // second.
    void convertOptions()
    {
        // Files stand at both ends of the line: -m takes no value, so b.grb right after it has to
        // come out as a file, and ahead of a.grb.
        const std::vector<std::string> given = words("-m b.grb --png --scale 3 -d out -j 2 a.grb");
        const ConvertOptions options = ParseConvertOptions(given);
        QCOMPARE(options.action, ConvertOptions::Action::Convert);
        QCOMPARE(options.settings.kind, ScreenKind::TwoLevel);
        QCOMPARE(options.settings.format, PictureFormat::Png);
        QCOMPARE(options.settings.scale, 3);
        QCOMPARE(options.settings.outputDir, std::string("out"));
        QCOMPARE(options.jobs, 2U);
        // The outer parentheses are needed: without them the preprocessor would take the comma
        // between the braces as one that separates the macro's arguments.
        QCOMPARE(options.files, (std::vector<std::string>{"b.grb", "a.grb"}));

        const ConvertOptions defaults = ParseConvertOptions(words("a.grb"));
        QCOMPARE(defaults.settings.kind, ScreenKind::FourLevel);
        QCOMPARE(defaults.settings.format, PictureFormat::Bmp);
        QCOMPARE(defaults.settings.scale, 1);
        QVERIFY(defaults.settings.outputDir.empty());
        // Without -j the count stays 0; the parser doesn't put a number of its own in its place.
        QCOMPARE(defaults.jobs, 0U);
    }

    void animateOptions_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("parsed"); // animation frame-seconds kind scale files, or the usage error
        // Only the animation is named, so the rest shows defaults: one second a frame, gray, scale
        // 1.
        QTest::newRow("default frame time") << "--animate=s.gif a b"
                                            << "s.gif 1 gray 1 a b";
        // The extension counts in any letter case, and the name is passed on as it was typed.
        QTest::newRow("short form, mono, scale") << "-a s.GIF -m --scale 3 a"
                                                 << "s.GIF 1 mono 3 a";
        // A name without an extension is accepted and left alone; no .gif is added at this point.
        QTest::newRow("no extension") << "--animate=session a"
                                      << "session 1 gray 1 a";
        QTest::newRow("shortest frame") << "--animate=s.gif --delay=0.02 a"
                                        << "s.gif 0.02 gray 1 a";
        // GIF keeps a frame's delay as a 16-bit count of hundredths of a second, so the longest is
        // 65535 hundredths, or 655.35 seconds.
        QTest::newRow("longest frame") << "--animate=s.gif --delay 655.35 a"
                                       << "s.gif 655.35 gray 1 a";
        // A point with no digits after it is allowed, while a point with no digits at all is
        // refused further down.
        QTest::newRow("whole seconds, point last") << "--animate=s.gif --delay=5. a"
                                                   << "s.gif 5 gray 1 a";
        QTest::newRow("below the shortest") << "--animate=s.gif --delay=0.019 a"
                                            << "invalid frame time '0.019': give seconds from 0.02 to 655.35";
        // 0.015 seconds are 1.5 hundredths, which could round up to the permitted 2. The limit
        // applies to the number as typed, before it is rounded.
        QTest::newRow("rounds to the shortest, still below")
            << "--animate=s.gif --delay=0.015 a"
            << "invalid frame time '0.015': give seconds from 0.02 to 655.35";
        QTest::newRow("above the longest") << "--animate=s.gif --delay=655.36 a"
                                           << "invalid frame time '655.36': give seconds from 0.02 to 655.35";
        QTest::newRow("zero") << "--animate=s.gif --delay=0 a"
                              << "invalid frame time '0': give seconds from 0.02 to 655.35";
        // As a floating-point number 1e1 would be 10 and within the limits. It is refused for its
        // form.
        QTest::newRow("exponent") << "--animate=s.gif --delay=1e1 a"
                                  << "invalid frame time '1e1': give seconds from 0.02 to 655.35";
        QTest::newRow("two points") << "--animate=s.gif --delay=1.2.3 a"
                                    << "invalid frame time '1.2.3': give seconds from 0.02 to 655.35";
        QTest::newRow("point alone") << "--animate=s.gif --delay=. a"
                                     << "invalid frame time '.': give seconds from 0.02 to 655.35";
        QTest::newRow("another picture type") << "--animate=s.png a"
                                              << "invalid animation name 's.png': give a name ending in .gif";
        // The same file is named as animation and as source. The extension decides, so the command
        // is refused before a screen file could be taken as the place to write to.
        QTest::newRow("a screen file as the animation") << "--animate=a.GRB a.GRB"
                                                        << "invalid animation name 'a.GRB': give a name ending in .gif";
        // An empty name is an error of its own and is not treated as if --animate had been left
        // out.
        QTest::newRow("empty name") << "--animate= a"
                                    << "the animation's name is empty";
        QTest::newRow("with png") << "--png --animate=s.gif a"
                                  << "--animate writes one GIF: it can't be given with --png";
        QTest::newRow("with an output folder") << "--animate=s.gif -d out a"
                                               << "--animate writes one GIF: it can't be given with --output-dir";
        // A frame time without an animation is refused instead of being silently ignored.
        QTest::newRow("delay alone") << "--delay=2 a"
                                     << "--delay is the frame time of --animate: give --animate=FILE.gif";
        QTest::newRow("no source") << "--animate=s.gif"
                                   << "missing file operand";
    }
    void animateOptions()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, parsed);
        const std::vector<std::string> given = words(arguments);
        QString result;
        try {
            const ConvertOptions options = ParseConvertOptions(given);
            // QString::number writes a double with at most six significant digits and no trailing
            // zeros: 1.0 shows as "1" and 655.35 as itself.
            QStringList fields{
                QString::fromStdString(options.animation),
                QString::number(options.frameSeconds),
                options.settings.kind == ScreenKind::TwoLevel ? QStringLiteral("mono") : QStringLiteral("gray"),
                QString::number(options.settings.scale),
            };
            for (const std::string &file : options.files)
                fields << QString::fromStdString(file);
            result = fields.join(QLatin1Char(' '));
        } catch (const UsageError &error) {
            result = QString::fromStdString(error.what());
        }
        QCOMPARE(result, parsed);
    }

    void captureOptions_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("parsed"); // kind port output format scale timeout, or the usage error
        QTest::newRow("defaults") << "-o s.bmp"
                                  << "gray com2 s.bmp bmp 1 none";
        // The format comes from the output's name alone, in any letter case; the name keeps its
        // own spelling.
        QTest::newRow("png by extension, any case") << "-o s.PnG"
                                                    << "gray com2 s.PnG png 1 none";
        QTest::newRow("gif by extension") << "-o s.GIF"
                                          << "gray com2 s.GIF gif 1 none";
        // The point belongs to the folder d.v2, not to the file. Searching the whole path for the
        // last point would find "v2/s" and refuse it as an unknown type.
        QTest::newRow("no extension is bmp") << "-o d.v2/s"
                                             << "gray com2 d.v2/s bmp 1 none";
        QTest::newRow("other extension")
            << "-o s.jpg"
            << "unknown picture type 's.jpg': give a name ending in .bmp, .png or .gif, or no "
               "extension for BMP";
        // The whole name is taken as an extension here. std::filesystem's extension() would find
        // none in it and lead to BMP instead.
        QTest::newRow("name only .png") << "-o .png"
                                        << "gray com2 .png png 1 none";
        QTest::newRow("everything") << "--mono --port com4 --scale 5 --timeout 2.5 --output d/x.png"
                                    << "mono com4 d/x.png png 5 2.5";
        QTest::newRow("device path") << "-p /dev/ttyUSB0 -t 30 -o s.bmp"
                                     << "gray /dev/ttyUSB0 s.bmp bmp 1 30";
        // A device path need not be absolute or lie under /dev.
        QTest::newRow("relative device path") << "-p ./tty -o s.bmp"
                                              << "gray ./tty s.bmp bmp 1 none";
        QTest::newRow("com1, the first port") << "-p com1 -o s.bmp"
                                              << "gray com1 s.bmp bmp 1 none";
        QTest::newRow("com5, past the last port")
            << "-p com5 -o s.bmp"
            << "invalid port 'com5': give com1 to com4 or a device such as /dev/ttyUSB0";
        QTest::newRow("com0") << "-p com0 -o s.bmp"
                              << "invalid port 'com0': give com1 to com4 or a device such as /dev/ttyUSB0";
        // Port names are matched by exact letter case, unlike the extensions of output files.
        QTest::newRow("COM1") << "-p COM1 -o s.bmp"
                              << "invalid port 'COM1': give com1 to com4 or a device such as /dev/ttyUSB0";
        // The limit itself is accepted. It shows as 1e+06 because QString::number switches to an
        // exponent beyond six digits.
        QTest::newRow("timeout at its limit") << "-t 1000000 -o s.bmp"
                                              << "gray com2 s.bmp bmp 1 1e+06";
        QTest::newRow("timeout beyond its limit")
            << "-t 1000000.1 -o s.bmp"
            << "invalid time-out '1000000.1': give a number of seconds above 0, at most 1000000";
        QTest::newRow("timeout .") << "-t . -o s.bmp"
                                   << "invalid time-out '.': give a number of seconds above 0, at most 1000000";
        QTest::newRow("timeout 1e3") << "-t 1e3 -o s.bmp"
                                     << "invalid time-out '1e3': give a number of seconds above 0, at most 1000000";
        // Well formed, but the time has to be above 0; "1e3" in the row before has a good value
        // and a bad form.
        QTest::newRow("timeout 0.0") << "-t 0.0 -o s.bmp"
                                     << "invalid time-out '0.0': give a number of seconds above 0, at most 1000000";
        QTest::newRow("no output") << "--mono"
                                   << "missing output file: give -o FILE";
        // "a" is the value of -o, which leaves "b" as an operand, and this command takes none.
        QTest::newRow("operand") << "-o a b"
                                 << "extra operand 'b'";
    }
    void captureOptions()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, parsed);
        const std::vector<std::string> given = words(arguments);
        QString result;
        try {
            const CaptureOptions options = ParseCaptureOptions(given);
            // The time-out is optional and may be read only when it is set; "none" stands in for
            // it, so a line has six fields either way.
            result =
                QStringList{
                    options.kind == ScreenKind::TwoLevel ? QStringLiteral("mono") : QStringLiteral("gray"),
                    QString::fromStdString(options.port),
                    QString::fromStdString(options.output),
                    QString::fromStdString(PictureSuffix(options.format)),
                    QString::number(options.scale),
                    options.timeoutSeconds ? QString::number(*options.timeoutSeconds) : QStringLiteral("none"),
                }
                    .join(QLatin1Char(' '));
        } catch (const UsageError &error) {
            result = QString::fromStdString(error.what());
        }
        QCOMPARE(result, parsed);
    }
    void windowOptions_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("parsed"); // action, demo and the files, or the usage error
        // words() makes no words from an empty line, so this is a start without arguments. The
        // blank before the bar is there in each row; "demo" comes after it when that option is
        // given.
        QTest::newRow("nothing: the window") << ""
                                             << "show |";
        QTest::newRow("files in order") << "b.grb a.GRB"
                                        << "show |b.grb a.GRB";
        QTest::newRow("demo among files") << "a.grb --demo b.grb"
                                          << "show demo|a.grb b.grb";
        QTest::newRow("file after --") << "-- --demo"
                                       << "show |--demo";
        // The file given before --help is gone from the result too, not merely outranked by the
        // action.
        QTest::newRow("help wins over files") << "a.grb --help"
                                              << "help |";
        QTest::newRow("-h") << "-h"
                            << "help |";
        QTest::newRow("version") << "--vers"
                                 << "version |";
        // Qt's options start with one dash, and some take the next word: xcb and :1 go with
        // theirs, while -reverse takes none. Read by the general rules, -platform would be a group
        // of short options starting with p.
        QTest::newRow("Qt's options passed over") << "-platform xcb a.grb -reverse -display :1 b.grb"
                                                  << "show |a.grb b.grb";
        QTest::newRow("a Qt option's value is no file") << "-style fusion"
                                                        << "show |";
        QTest::newRow("unknown long option") << "--full-screen"
                                             << "unrecognized option '--full-screen'";
        // One dash alone doesn't make a word pass as Qt's: this one falls under the general rules
        // and is refused.
        QTest::newRow("unknown short option") << "-x a.grb"
                                              << "invalid option -- 'x'";
        QTest::newRow("value to a flag") << "--demo=yes"
                                         << "option '--demo' doesn't allow an argument";
    }
    void windowOptions()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, parsed);
        QString result;
        try {
            const WindowOptions options = ParseWindowOptions(words(arguments));
            // Only help and version are told apart by name; another action would also print as
            // "show".
            const char *action = options.action == WindowOptions::Action::Help      ? "help"
                                 : options.action == WindowOptions::Action::Version ? "version"
                                                                                    : "show";
            QStringList files;
            for (const std::string &file : options.files)
                files << QString::fromStdString(file);
            result = QLatin1String(action) + QLatin1Char(' ') + (options.demo ? QStringLiteral("demo") : QString())
                     + QLatin1Char('|') + files.join(QLatin1Char(' '));
        } catch (const UsageError &error) {
            result = QString::fromStdString(error.what());
        }
        QCOMPARE(result, parsed);
    }

    // Every line of each program's --help fits a terminal of 80 columns.
    void helpLines_data()
    {
        QTest::addColumn<QString>("help");
        QTest::newRow("corvane-convert") << QString::fromStdString(ConvertHelp());
        QTest::newRow("corvane-capture") << QString::fromStdString(CaptureHelp());
        QTest::newRow("corvane") << QString::fromStdString(WindowHelp());
    }
    void helpLines()
    {
        QFETCH(QString, help);
        // size() counts UTF-16 units, which equal columns as long as the text is plain ASCII. The
        // first line that is too long ends the test and is printed after its length.
        for (const QString &line : help.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(QString::number(line.size()) + QStringLiteral(": ") + line));
    }
};

// This main creates no application object, which is enough for tests on strings and numbers; a
// test with widgets or an event loop would need another one. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
