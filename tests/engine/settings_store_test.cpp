// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's settings store, its file form and the driver catalogue, on their own.
#include "settings/settings_store.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include <QTemporaryDir>

#include "base/file_io.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings_toml.h"

using namespace vesk::engine;

namespace {

// At least one value here has to differ from a default PageSettings, since the store tests count
// on edited() being a real change. The fields cover text, whole-number, fractional and boolean
// values, so the round trip exercises each of these kinds. 297.5 has an exact binary form, so
// comparing with == is not upset by rounding.
PageSettings edited() {
    PageSettings settings;
    settings.resolution = "720x1440";
    settings.bidirectionalPrinting = "Unidirectional";
    settings.imageRotationDegrees = 270;
    settings.pageWidthMM = 297.5;
    settings.keepAspectRatio = false;
    settings.channelMapping = "C,M,Y,K,W1,W2";
    return settings;
}

// Only builds the path and creates nothing on disk. The QTemporaryDir must outlive every use of
// the result, because its destructor removes the folder.
std::filesystem::path inFolder(const QTemporaryDir& folder, const char* name) {
    return std::filesystem::path(folder.path().toStdString()) / name;
}

}  // namespace

TEST(SettingsStoreTest, OnlyRealChangesRaiseTheRevision) {
    QTemporaryDir folder;
    SettingsStore store(inFolder(folder, "print_settings.toml"));
    // A new store with no file behind it already holds the defaults, so setting them again is no
    // change and the revision stays 0.
    EXPECT_FALSE(store.setCurrent(PageSettings()));
    EXPECT_EQ(store.revision(), 0u);

    EXPECT_TRUE(store.setCurrent(edited()));
    EXPECT_EQ(store.revision(), 1u);
    EXPECT_EQ(store.current(), edited());

    // edited() builds a new object on each call, so this shows that the store compares by value.
    EXPECT_FALSE(store.setCurrent(edited()));
    EXPECT_EQ(store.revision(), 1u);
}

TEST(SettingsStoreTest, SavedSettingsStartTheNextStoreAndADamagedFileIsIgnored) {
    QTemporaryDir folder;
    // The "user" folder does not exist yet, so save() has to create it to succeed.
    const std::filesystem::path file = inFolder(folder, "user/print_settings.toml");
    {
        // The inner scope ends this store before the next one opens the file, so what the next one
        // holds can only have come from disk.
        SettingsStore store(file);
        store.setCurrent(edited());
        ASSERT_TRUE(store.save());
        EXPECT_TRUE(store.hasSaved());
    }
    SettingsStore next(file);
    EXPECT_TRUE(next.hasSaved());
    EXPECT_EQ(next.current(), edited());
    // Loading is not counted as a change: the revision belongs to one store object and starts at 0
    // even when saved settings were found.
    EXPECT_EQ(next.revision(), 0u);

    // The text is well-formed TOML, so it is the unknown unit that gets it refused, not the
    // syntax. The temporary stream closes at the end of the statement, so the bytes are on disk
    // before the next store reads them.
    std::ofstream(file, std::ios::trunc) << "[settings]\nunitSystem = \"furlong\"\n";
    SettingsStore damaged(file);
    EXPECT_FALSE(damaged.hasSaved());
    EXPECT_EQ(damaged.current(), PageSettings());

    // A file where the folder should be: the save fails and says so.
    SettingsStore blocked(file / "print_settings.toml");
    EXPECT_FALSE(blocked.save());
    EXPECT_FALSE(blocked.hasSaved());
}

// Saved settings are a few kilobytes: a file past the bound of stored settings is no saved
// settings, and is not read, let alone parsed, to find that out.
TEST(SettingsStoreTest, AFilePastTheBoundOfStoredSettingsIsIgnored) {
    QTemporaryDir folder;
    const std::filesystem::path file = inFolder(folder, "print_settings.toml");
    {
        SettingsStore store(file);
        store.setCurrent(edited());
        ASSERT_TRUE(store.save());
    }
    const std::uintmax_t saved = std::filesystem::file_size(file);
    // The padding length below is an unsigned subtraction; a file already past the bound would
    // wrap it to a huge count, so the test stops here instead.
    ASSERT_LT(saved, kMostStoredSettingsBytes);
    // Padded with a comment to the bound, it still reads; a byte more, it does not.
    std::ofstream(file, std::ios::app)
        << '#' << std::string(kMostStoredSettingsBytes - saved - 2, 'x') << '\n';
    // The '#' and the line break are the two bytes taken off the run of x. With a bound of 1000
    // and 300 bytes saved, say, 698 + 2 bytes are added and the file ends at exactly 1000.
    ASSERT_EQ(std::filesystem::file_size(file), kMostStoredSettingsBytes);
    EXPECT_TRUE(SettingsStore(file).hasSaved());
    // One more line break leaves the TOML valid, so only the size can make the next store ignore
    // the file.
    std::ofstream(file, std::ios::app) << '\n';
    const SettingsStore padded(file);
    EXPECT_FALSE(padded.hasSaved());
    EXPECT_EQ(padded.current(), PageSettings());
}

TEST(PageSettingsTest, FileFormRoundTripsAndRefusesWrongTypes) {
    EXPECT_EQ(pageSettingsFromToml(toToml(edited())), edited());

    // Keys absent from the table keep their default values, so a partial table is accepted.
    toml::table partial;
    partial.insert("pageWidthMM", 210);  // a whole number is a number
    PageSettings expected;
    expected.pageWidthMM = 210;
    EXPECT_EQ(pageSettingsFromToml(partial), expected);

    // 4294967296 is 2^32, one more than 32 bits can hold; cut down to 32 bits it would silently
    // become 0, so it has to be refused. The other three give a value of the wrong type.
    for (const char* text : {"inputSlot = 3", "keepAspectRatio = \"yes\"",
                             "layoutArrayColumns = 4294967296", "pageWidthMM = \"wide\""}) {
        // Keep these texts well-formed: the parse error of toml::parse is a std::runtime_error
        // too, and would satisfy the check without reaching pageSettingsFromToml.
        EXPECT_THROW(pageSettingsFromToml(toml::parse(text)), std::runtime_error) << text;
    }
}

// One driver with one resolution; the caller adds what the resolution still lacks.
std::string catalogue(const std::string& resolutionExtra, const std::string& defaultDriver = "a") {
    // resolutionExtra goes last because TOML assigns keys to the most recent table header, here
    // [[driver.resolution]]. The driver's id stays "a" whatever defaultDriver says, so another
    // value yields a default that names no driver.
    return "format = 1\n"
           "default_driver = \"" +
           defaultDriver +
           "\"\n"
           "[[driver]]\n"
           "id = \"a\"\nname = \"A\"\nprinter_class = \"custom\"\n"
           "connection = \"raw_tcp\"\ndefault_tcp_port = 9100\n"
           "channels = [\"C\", \"M\", \"Y\", \"K\", \"W1\", \"W2\"]\nmaintenance = []\n"
           "default_page_width_mm = 330\ndefault_page_height_mm = 480\n"
           "max_page_width_mm = 335\n"
           "layer_orders = [{ value = \"WhiteOverColor\", label = \"W\" }]\n"
           "default_mapping = [\"C\", \"M\", \"Y\", \"K\", \"W\", \"W\"]\n"
           "editable_channels = [\"W1\"]\nqueue_models = []\ndefault_quality = \"q\"\n"
           "quality = [{ id = \"q\", name = \"Q\", resolution = \"720x1440\", "
           "dither = \"Adaptive\", weave = \"Auto\", feather = 1.0, "
           "direction = \"Bidirectional\" }]\n"
           "[[driver.resolution]]\n"
           "id = \"720x1440\"\nlabel = \"720\"\nphysical_dpi = [720, 1440]\n"
           "printed_dpi = [720, 1440]\nbase_dpi_x = 720\nnozzles = 180\n"
           "effective_nozzles = 176\nnozzle_separation = 8\nbase_separation = 180\n"
           "feather = false\ndrop_sizes_pl = [3.5]\ninput_slots = []\n"
           "dithers = [{ value = \"Adaptive\", label = \"Adaptive\" }]\n"
           "weaves = [{ value = \"Auto\", label = \"Auto\" }]\n" +
           resolutionExtra;
}

const std::string kDirections = "directions = [{ value = \"Bidirectional\", label = \"B\" }]\n";

// The valid sample with one text replaced.
std::string changed(const std::string& from, const std::string& to) {
    std::string text = catalogue(kDirections);
    // Replaces the first match only, so `from` needs enough neighbouring text to pick out the
    // right spot. It must occur in the sample: otherwise find() returns npos and replace() throws
    // std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The sample with its driver listed twice, the second time under another id.
std::string twoDrivers() {
    const std::string one = catalogue(kDirections);
    // Starting at the first [[driver]] leaves out the format and default_driver lines, which TOML
    // does not allow to be repeated.
    std::string second = one.substr(one.find("[[driver]]"));
    // 8 is the length of `id = "a"`. The quality keeps its id "q", so both drivers now claim it.
    second.replace(second.find("id = \"a\""), 8, "id = \"b\"");
    return one + second;
}

struct BrokenCatalogue {
    // Becomes part of the test's name, so it must be unique and use only characters GoogleTest
    // accepts there.
    const char* name;
    // Holds the complete text that is passed to DriverCatalog::parse.
    std::string change;  // appended to, or replacing part of, a valid catalogue
    const char* reason;
};

class DriverCatalogTest : public testing::TestWithParam<BrokenCatalogue> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BrokenCatalogue. It keeps the whole catalogue text out of the test output.
void PrintTo(const BrokenCatalogue& c, std::ostream* os) {
    *os << c.name;
}

// The baseline for the refusal cases: those derived from this sample prove something only while
// the unchanged sample is accepted.
TEST(DriverCatalogSampleTest, IsValid) {
    const DriverCatalog catalog = DriverCatalog::parse(catalogue(kDirections), "sample.toml");
    ASSERT_EQ(catalog.profiles().size(), 1u);
    EXPECT_EQ(catalog.defaultProfile().resolution("720x1440")->effectiveNozzles, 176);
}

TEST_P(DriverCatalogTest, RefusesWithThePlaceAndTheReason) {
    try {
        DriverCatalog::parse(GetParam().change, "broken.toml");
        // Reached only if parse() did not throw. FAIL() records the failure and returns from the
        // test.
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("broken.toml:")) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
}

std::string manyDirections() {
    std::string list = "directions = [";
    // 257 entries is one more than the limit of 256. TOML allows the trailing comma that the loop
    // leaves in the array.
    for (int i = 0; i < 257; ++i) {
        list += "{ value = \"Bidirectional\", label = \"" + std::to_string(i) + "\" },";
    }
    return list + "]\n";
}

// Each reason must be the first complaint parse() raises for its text. IdWithASeparator stops
// right after the id, so it relies on the id being checked before the keys that should follow it.
// MappingShorterThanTheChannels leaves five inks for six channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverCatalogTest,
    testing::Values(
        BrokenCatalogue{"NotToml", "format = 1\n[[driver]\n", ""},
        BrokenCatalogue{"MissingDirections", catalogue(""), "\"directions\" is missing"},
        BrokenCatalogue{"UnknownDirection",
                        catalogue("directions = [{ value = \"Sideways\", label = \"S\" }]\n"),
                        "\"Sideways\" is not a known value of \"directions\""},
        BrokenCatalogue{"TooManyOptions", catalogue(manyDirections()), "more than 256 entries"},
        BrokenCatalogue{"IdWithASeparator",
                        "format = 1\ndefault_driver = \"a/b\"\n[[driver]]\nid = \"a/b\"\n",
                        "\"id\" must use only letters"},
        BrokenCatalogue{"UnknownDefault", catalogue(kDirections, "zz"),
                        "\"default_driver\" names no listed driver"},
        BrokenCatalogue{"QualityWithADitherNotOffered",
                        changed("dither = \"Adaptive\", weave", "dither = \"Ordered\", weave"),
                        "\"Ordered\" is not offered at 720x1440"},
        BrokenCatalogue{"MappingShorterThanTheChannels",
                        changed("\"K\", \"W\", \"W\"]", "\"K\", \"W\"]"),
                        "\"default_mapping\" must name one ink per channel"},
        BrokenCatalogue{"EditableChannelTheDriverLacks",
                        changed("editable_channels = [\"W1\"]", "editable_channels = [\"W3\"]"),
                        "\"editable_channels\" must name each channel once"},
        BrokenCatalogue{"UnknownDefaultQuality",
                        changed("default_quality = \"q\"", "default_quality = \"zz\""),
                        "\"default_quality\" names no quality of the driver"},
        BrokenCatalogue{"QualityOfTwoDrivers", twoDrivers(),
                        "quality \"q\" belongs to two drivers"}),
    [](const testing::TestParamInfo<BrokenCatalogue>& info) { return info.param.name; });

TEST(ShippedCatalogueTest, DescribesSixChannelFilmPrintersOfBothConnectionKinds) {
    const DriverCatalog catalog = DriverCatalog::load(VESK_SHIPPED_CATALOGUE);
    // Each flag needs just one matching profile, and the two may be met by different profiles.
    bool network = false;
    bool maintained = false;
    for (const DriverProfile& profile : catalog.profiles()) {
        EXPECT_EQ(profile.channels.size(), 6u) << profile.id;
        network = network || (profile.printerClass == "custom" && profile.connection == "raw_tcp");
        maintained =
            maintained || (profile.printerClass == "vesk_original" && !profile.maintenance.empty());
        for (const DriverResolution& resolution : profile.resolutions) {
            EXPECT_FALSE(resolution.directions.empty()) << profile.id << " " << resolution.id;
        }
    }
    EXPECT_TRUE(network);
    EXPECT_TRUE(maintained);
    // The application's default settings fit the default printer at its usual resolution.
    const DriverResolution* usual = catalog.defaultProfile().resolution("720x1440");
    // Must be an ASSERT, as the lines below dereference the pointer.
    ASSERT_NE(usual, nullptr);
    // These three checks look at the first entry of each list, so reordering the options in the
    // shipped catalogue can break them.
    EXPECT_EQ(usual->inputSlots.front().value, "Rear");
    EXPECT_EQ(usual->dithers.front().value, "Adaptive");
    EXPECT_EQ(usual->weaves.front().value, "Auto");
}
