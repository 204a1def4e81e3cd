/*
 * Drives savePreset, loadPreset, deletePreset and listPresetNames against a temporary home from
 * the fixture. The tests check the exact text a save writes, how names are cleaned and bounded,
 * which folder entries count as presets, and that a load or delete never touches anything outside
 * the preset folder. They also show that a save that cannot finish, or a file that is not a
 * regular preset, leaves the old file and the processor's state unchanged. A polling thread makes
 * a load that blocks on a FIFO fail the test instead of hanging it.
 */
#include "model/ParameterTable.h"
#include "plugin/PresetName.h"
#include "presets/PresetFixture.h"
#include "support/RichState.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qh::test;

namespace
{
using PresetFiles = TemporaryHome;

// Names come back in the element's attribute order, so comparing them with the parameter table
// checks order as well as membership.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

// A preset file around a SNAP text.
juce::String presetText (const juce::String& root, const juce::String& inside)
{
    // Keeps the declaration, the CR LF ends and the version and name attributes valid, so that a
    // case can vary only the root tag or what sits inside it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " version=\"1\" name=\"x\">" + inside + "</" + root + ">\r\n";
}
} // namespace

TEST_F (PresetFiles, SaveCleansTheFileNameAndKeepsTheTypedName)
{
    QuellhavenProcessor p;
    const int counter = p.report.changeCounter.load();
    // Trimmed, and with ':' and '?' removed, this names the file "My Preset", while the file's
    // name attribute keeps the typed text without its outer blanks.
    ASSERT_TRUE (p.savePreset ("  My: Preset?  "));

    EXPECT_TRUE (presetFile ("My Preset").existsAsFile());
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    const auto xml = juce::parseXML (presetFile ("My Preset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "My: Preset?");
    EXPECT_EQ (p.getPresetName(), "My Preset");
    EXPECT_GT (p.report.changeCounter.load(), counter);

    // Nothing but blanks and removed characters names no preset.
    QuellhavenProcessor q;
    // Every character here is a blank or one that cleaning removes, so the cleaned name is empty
    // and the save is refused; the count of one below shows that nothing was written.
    EXPECT_FALSE (q.savePreset ("  :*?  /\\  "));
    EXPECT_FALSE (q.savePreset (""));
    EXPECT_EQ (q.getPresetName(), "");
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// Declaration, CR LF line ends, the attribute order, P first.
TEST_F (PresetFiles, FileFormat)
{
    QuellhavenProcessor p;
    setReport (p, "House / Warm / -9.0 LUFS", { { -1, "Built.", false }, { 5, "Gain +2.0 dB", true } });
    ASSERT_TRUE (p.savePreset ("Format"));
    const auto text = presetFile ("Format").loadFileAsString();

    // A blank line follows the declaration, the long SNAP start tag wraps onto continuation lines
    // indented eight spaces, and P must be the first child of SNAP.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<QUELLHAVEN_PRESET version=\"1\" name=\"Format\">\r\n"
                                  "  <SNAP order=\"0,1,2,3,4,5,6\" amKnown=\"0\" amMb0=\"0.0\" amMb1=\"0.0\" amMb2=\"0.0\"\r\n"
                                  "        amClip=\"0.0\" genre=\"0\" style=\"0\" recipes=\"0\" useRef=\"0\" target=\"3\"\r\n"
                                  "        headline=\"House / Warm / -9.0 LUFS\">\r\n"
                                  "    <P "));
    EXPECT_TRUE (text.endsWith ("\r\n    <NOTE mod=\"-1\" text=\"Built.\" loud=\"0\"/>\r\n"
                                "    <NOTE mod=\"5\" text=\"Gain +2.0 dB\" loud=\"1\"/>\r\n"
                                "  </SNAP>\r\n"
                                "</QUELLHAVEN_PRESET>\r\n"));
    // Once every CR LF pair is removed, no lone CR or LF remains, so no line ends in any other
    // way.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);

    const auto xml = juce::parseXML (text);
    const auto* values = xml->getChildByName ("SNAP")->getChildElement (0);
    ASSERT_EQ (values->getTagName(), "P");
    juce::StringArray ids;
    for (const auto& row : qh::parameterTable)
        ids.add (row.id);
    EXPECT_EQ (attributeNames (*values), ids);
}

TEST_F (PresetFiles, ListInNaturalOrderOfPresetFilesOnly)
{
    QuellhavenProcessor p;
    // Before any save the folder does not exist, and the list is simply empty.
    EXPECT_TRUE (qh::listPresetNames().isEmpty()); // no folder yet

    for (const char* name : { "Preset 10", "preset 3", "Alpha", "Preset 2" })
        ASSERT_TRUE (p.savePreset (name));
    ASSERT_TRUE (p.savePreset ("Alpha")); // replaced, listed once
    writeFile (folder().getChildFile ("notes.txt"), "x");
    writeFile (folder().getChildFile (".hidden.quellhaven"), "x");
    writeFile (folder().getChildFile ("a:b.quellhaven"), "x"); // not a name savePreset writes
    writeFile (folder().getChildFile ("Empty.quellhaven"), {}); // no preset, and nothing to load
    ASSERT_EQ (folder().getChildFile ("Empty.quellhaven").getSize(), 0);
    writeFile (folder().getChildFile ("Sub/Inner.quellhaven"), "x");
    ASSERT_TRUE (folder().getChildFile ("Folder.quellhaven").createDirectory().wasOk());

    // Natural order ignores case and compares digit runs by value, giving 2, 3, 10. Each other
    // entry is left out for its own reason: a wrong extension, a leading dot, a character that
    // cleaning removes, zero bytes, a place in a subfolder, or being a directory.
    EXPECT_EQ (qh::listPresetNames(), juce::StringArray ({ "Alpha", "Preset 2", "preset 3", "Preset 10" }));
}

TEST_F (PresetFiles, LoadAppliesThePresetAsTheBasis)
{
    QuellhavenProcessor source;
    makeRichState (source);
    ASSERT_TRUE (source.savePreset ("Club"));

    QuellhavenProcessor p;
    // A snapshot is active before the load, so the -1 below shows that loading a preset leaves no
    // snapshot active.
    p.storeSnapshot (0);
    ASSERT_EQ (p.activeSnapshot(), 0);
    ASSERT_TRUE (p.loadPreset ("Club"));

    for (const auto& row : qh::parameterTable)
        EXPECT_FLOAT_EQ (raw (p, row.id), raw (source, row.id)) << row.id;
    EXPECT_EQ (p.getModuleOrder(), source.getModuleOrder());
    // The report, the notes and the genre choice travel with the preset as well as the parameter
    // values and the module order.
    EXPECT_EQ (headlineOf (p), "Techno / Punchy / -8.0 LUFS");
    EXPECT_EQ (notesOf (p).size(), 3u);
    EXPECT_EQ (choicesOf (p).genre, 4);
    EXPECT_EQ (p.getPresetName(), "Club");
    EXPECT_EQ (p.activeSnapshot(), -1);
    EXPECT_EQ (p.getBasisName(), "preset 'Club'");
    EXPECT_FALSE (choicesOf (p).referenceLearned); // a preset holds no reference
}

// A preset file that is not one changes nothing at all.
TEST_F (PresetFiles, FilesThatAreNoPresetChangeNothing)
{
    QuellhavenProcessor source;
    ASSERT_TRUE (source.savePreset ("Good"));
    const auto good = presetFile ("Good").loadFileAsString();
    const auto snap = good.fromFirstOccurrenceOf ("<SNAP", true, false).upToLastOccurrenceOf ("</SNAP>", true, false);

    // Each case name doubles as the preset name its text is saved under. The cases are a root that
    // differs only in case, a missing SNAP, a truncated file, an element below P, 100000 nested
    // SNAP elements, a headline of 1,100,000 characters, and a DTD naming an outside file with an
    // entity used in the body.
    const std::pair<const char*, juce::String> cases[] = {
        { "Other root", presetText ("OTHER_PRESET", snap) },
        { "Lower case root", presetText ("quellhaven_preset", snap) },
        { "No SNAP", presetText ("QUELLHAVEN_PRESET", "<SNIP/>") },
        { "Malformed", good.substring (0, good.length() / 2) },
        { "Too deep", presetText ("QUELLHAVEN_PRESET", "<SNAP><P><X/></P></SNAP>") },
        { "Nested 100000 deep", presetText ("QUELLHAVEN_PRESET", juce::String::repeatedString ("<SNAP>", 100000) + juce::String::repeatedString ("</SNAP>", 100000)) },
        { "Over 1 MB", good.replace ("headline=\"Quellhaven\"", "headline=\"" + juce::String::repeatedString ("x", 1100000) + "\"") },
        { "A DTD", "<!DOCTYPE QUELLHAVEN_PRESET SYSTEM \"/etc/passwd\">" + presetText ("QUELLHAVEN_PRESET", "&a;" + snap) },
    };

    QuellhavenProcessor p;
    makeRichState (p);
    const auto before = stateOf (p);
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        writeFile (presetFile (name), text);
        EXPECT_FALSE (p.loadPreset (name));
        // Comparing whole state blocks shows that no part of a rejected preset was applied.
        EXPECT_EQ (stateOf (p), before);
    }
    EXPECT_FALSE (p.loadPreset ("Missing"));
    EXPECT_EQ (stateOf (p), before);
}

TEST_F (PresetFiles, DeleteMovesToTheTrashAndForgetsTheCurrentName)
{
    QuellhavenProcessor p;
    ASSERT_TRUE (p.savePreset ("Old"));
    ASSERT_TRUE (p.savePreset ("Current"));
    const int counter = p.report.changeCounter.load();

    // Deleting a preset other than the current one keeps the current name; deleting the current
    // one clears it.
    EXPECT_TRUE (p.deletePreset ("Old"));
    EXPECT_EQ (p.getPresetName(), "Current");
    EXPECT_TRUE (p.deletePreset ("Current"));
    EXPECT_EQ (p.getPresetName(), "");
    EXPECT_GT (p.report.changeCounter.load(), counter);
    EXPECT_TRUE (qh::listPresetNames().isEmpty());
    // The file goes to the Trash under the data home, with its .trashinfo record in Trash/info,
    // rather than being erased.
    EXPECT_TRUE (dataHome().getChildFile ("Trash/files/Current.quellhaven").existsAsFile());
    EXPECT_TRUE (dataHome().getChildFile ("Trash/info/Current.quellhaven.trashinfo").existsAsFile());

    ASSERT_TRUE (folder().getChildFile ("Folder.quellhaven").createDirectory().wasOk());
    // A directory with the preset extension is neither deleted nor treated as a preset.
    EXPECT_FALSE (p.deletePreset ("Folder"));
    EXPECT_FALSE (p.deletePreset ("Missing"));
    EXPECT_TRUE (folder().getChildFile ("Folder.quellhaven").isDirectory());
}

// Names that would lead out of the preset folder: "~" is a path on Linux,
// and load and delete clean the name as save does.
TEST_F (PresetFiles, NamesNeverReachOutsideTheFolder)
{
    QuellhavenProcessor writer;
    ASSERT_TRUE (writer.savePreset ("Probe"));
    const auto presetText = presetFile ("Probe").loadFileAsString();
    presetFile ("Probe").deleteFile();

    // Three copies of a real preset outside the folder: one in the home, one beside the folder,
    // and one in /tmp under a name unique to this home.
    const juce::File outside[] = { home.getChildFile ("x.quellhaven"), folder().getParentDirectory().getChildFile ("x.quellhaven"),
                                   juce::File ("/tmp").getChildFile (home.getFileName() + "x.quellhaven") };
    for (const auto& f : outside)
        writeFile (f, presetText);

    QuellhavenProcessor p;
    const juce::StringArray reaching { "~/x", "../x", "../../../../x", "/tmp/" + home.getFileName() + "x", "..\\x", "~" };
    for (const auto& name : reaching)
    {
        SCOPED_TRACE (name);
        // These loads fail because no preset with the cleaned name exists in the folder yet, and
        // the outside copies are neither loaded nor deleted.
        EXPECT_FALSE (p.loadPreset (name));
        EXPECT_FALSE (p.deletePreset (name));
    }
    for (const auto& f : outside)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();

    // Saving under such a name writes inside the folder, under the cleaned name.
    EXPECT_TRUE (p.savePreset ("~/x"));
    EXPECT_TRUE (presetFile ("x").existsAsFile());
    EXPECT_EQ (p.getPresetName(), "x");
    // "../x" now loads because cleaning maps it to "x", the file just saved inside the folder.
    EXPECT_TRUE (p.loadPreset ("../x"));
    EXPECT_EQ (p.getBasisName(), "preset 'x'");
    EXPECT_TRUE (p.deletePreset ("~/x"));
    EXPECT_FALSE (presetFile ("x").exists());
    for (const auto& f : outside)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
    // The /tmp copy lies outside home, so it is removed here.
    outside[2].deleteFile();

    // Outer blanks, the dots and the tilde all go, leaving "hidden".
    EXPECT_EQ (qh::cleanPresetName ("  .~. hidden  "), "hidden");
}

// A name whose file name the file system cannot hold is refused before
// anything is written (not even the folder), rather than failing at the last
// step of the save; a name at the limit saves, loads and goes to the Trash.
TEST_F (PresetFiles, ANameTooLongForAFileNameIsRefusedBeforeAnythingIsWritten)
{
    // The limit is the longest file name, in bytes, on the file system holding home. With a limit
    // of 255, fitting is 244 'x's, which makes 255 bytes with the 11 bytes of ".quellhaven", and
    // one more 'x' is refused. Each accent takes two bytes, so 123 accents (246 bytes) are refused
    // and 122 accents (244 bytes) fit.
    const auto longest = (int) pathconf (home.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    const auto fitting = juce::String::repeatedString ("x", longest - 11); // with ".quellhaven", the whole limit
    const auto accent = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")); // two bytes

    QuellhavenProcessor p;
    for (const auto& name : { juce::String::repeatedString (accent, 300), fitting + "x",
                              juce::String::repeatedString (accent, (longest - 11) / 2 + 1) })
    {
        SCOPED_TRACE (name.length());
        EXPECT_TRUE (qh::presetNameTooLong (name));
        EXPECT_FALSE (p.savePreset (name));
        EXPECT_FALSE (p.loadPreset (name));
        // For a refused name, not even the preset folder is created.
        EXPECT_FALSE (folder().exists());
    }
    EXPECT_EQ (p.getPresetName(), "");

    for (const auto& name : { fitting, juce::String::repeatedString (accent, (longest - 11) / 2) })
    {
        SCOPED_TRACE (name.length());
        EXPECT_FALSE (qh::presetNameTooLong (name));
        ASSERT_TRUE (p.savePreset (name));
        EXPECT_TRUE (presetFile (name).existsAsFile());
        EXPECT_TRUE (p.loadPreset (name));
        EXPECT_TRUE (p.deletePreset (name));
        EXPECT_FALSE (presetFile (name).exists());
    }
}

// A save that cannot write (a full disk, a quota, an I/O error) says so and
// leaves the preset it would have replaced as it was, whether the first write
// fails or one half way.
TEST_F (PresetFiles, ASaveThatCannotWriteKeepsTheOldFile)
{
    QuellhavenProcessor old;
    makeRichState (old);
    ASSERT_TRUE (old.savePreset ("Club"));
    const auto before = bytesOf (presetFile ("Club"));

    QuellhavenProcessor p;
    ASSERT_TRUE (p.savePreset ("Probe"));
    // The preset is over 1000 bytes, so the 1000 limit stops the write partway while 0 stops it at
    // once; deleting Probe leaves Club as the folder's only entry.
    ASSERT_GT (presetFile ("Probe").getSize(), 1000);
    ASSERT_TRUE (presetFile ("Probe").deleteFile());

    for (const rlim_t limit : { 0u, 1000u })
    {
        SCOPED_TRACE (limit);
        // exitCodeInChild runs the save under the limit and returns its code; 1 would mean that
        // savePreset reported success.
        const int code = exitCodeInChild (limit, [&p] { return p.savePreset ("Club") ? 1 : 0; });
        EXPECT_EQ (code, 0) << "1: the save said it was written";
        EXPECT_EQ (bytesOf (presetFile ("Club")), before);
        EXPECT_EQ (entriesOf (folder()), juce::StringArray ("Club.quellhaven")); // no temporary left
    }
    // Without a limit the same save replaces Club, and p's plain state writes bytes that differ
    // from the rich state saved first.
    EXPECT_TRUE (p.savePreset ("Club"));
    EXPECT_NE (bytesOf (presetFile ("Club")), before);
}

// Only regular files are presets. A FIFO would hold the message thread (and
// the host's UI) until someone writes to it; a link is fine when it leads to
// a regular file.
TEST_F (PresetFiles, OnlyRegularFilesAreListedAndLoaded)
{
    QuellhavenProcessor source;
    makeRichState (source);
    ASSERT_TRUE (source.savePreset ("Real"));
    const auto pipe = presetFile ("Pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const std::pair<const char*, juce::String> links[] = {
        { "Linked", presetFile ("Real").getFullPathName() },
        { "Zero", "/dev/zero" },
        { "Pipe link", pipe.getFullPathName() },
        { "Dangling", home.getChildFile ("missing").getFullPathName() },
    };
    for (const auto& [name, destination] : links)
        ASSERT_EQ (symlink (destination.toRawUTF8(), presetFile (name).getFullPathName().toRawUTF8()), 0) << name;
    writeFile (presetFile ("Huge"), juce::String::repeatedString ("x", 1100000));

    // Only Real and the link to it are listed; the FIFO, the device, the FIFO link, the dangling
    // link and the oversized file are not.
    EXPECT_EQ (qh::listPresetNames(), juce::StringArray ({ "Linked", "Real" }));

    // Whenever a reader waits at the FIFO, its other end is opened, so a load
    // that blocks shows here instead of hanging the test.
    std::atomic<bool> done { false }, readerBlocked { false };
    // Opening a FIFO for writing with O_NONBLOCK fails unless some reader has it open, so a
    // success means a load is waiting on it. The open and close then let that reader see end of
    // file and return.
    std::thread unblocker ([&] {
        while (! done)
        {
            const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                readerBlocked = true;
                ::close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    QuellhavenProcessor p;
    const auto before = stateOf (p);
    for (const char* name : { "Pipe", "Pipe link", "Zero", "Dangling", "Huge" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (p.loadPreset (name));
        EXPECT_EQ (stateOf (p), before);
    }
    done = true;
    unblocker.join();
    // False means that no load had the FIFO open for reading during any poll.
    EXPECT_FALSE (readerBlocked);

    // A link to a regular file loads just as the file itself would.
    ASSERT_TRUE (p.loadPreset ("Linked"));
    EXPECT_EQ (p.getBasisName(), "preset 'Linked'");
    EXPECT_EQ (headlineOf (p), headlineOf (source));
}
