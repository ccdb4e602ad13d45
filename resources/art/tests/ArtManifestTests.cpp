// The manifest promises every picture the editor names: embedded, decodable, at
// its size and frame count. The knob filmstrips turn about their centre and sweep
// their range evenly. And every name the code hands to a picture lookup is listed.
#include <modules/KX_core/resources/KXResources.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Entry
{
    std::string name, kind, owner, recipe, sameAs;
    int width = 0, height = 0, frames = 1, frameW = 0, frameH = 0;
    bool alpha = false;
};

std::vector<std::string> splitCsv (const std::string& line)
{
    std::vector<std::string> cols;
    std::string cell;
    std::istringstream in (line);
    while (std::getline (in, cell, ','))
        cols.push_back (cell);
    return cols;
}

const std::vector<Entry>& manifest()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        std::ifstream in (KX_ART_MANIFEST);
        std::string line;
        while (std::getline (in, line))
        {
            if (line.empty() || line[0] == '#' || line.rfind ("name,", 0) == 0)
                continue;
            const auto c = splitCsv (line);
            if (c.size() < 11)
            {
                ADD_FAILURE() << "short manifest row: " << line;
                continue;
            }
            Entry e;
            e.name = c[0];
            e.kind = c[1];
            e.owner = c[2];
            e.width = std::stoi (c[3]);
            e.height = std::stoi (c[4]);
            e.frames = std::stoi (c[5]);
            e.frameW = std::stoi (c[6]);
            e.frameH = std::stoi (c[7]);
            e.alpha = c[8] == "yes";
            e.recipe = c[9];
            e.sameAs = c[10];
            out.push_back (e);
        }
        return out;
    }();
    return entries;
}

std::set<std::string> manifestNames()
{
    std::set<std::string> names;
    for (const auto& e : manifest())
        names.insert (e.name);
    return names;
}

juce::MemoryBlock bytesOf (const Entry& e)
{
    const auto r = kx::findResource (e.name);
    return r ? juce::MemoryBlock (r.data, r.size) : juce::MemoryBlock();
}

juce::Image decode (const juce::MemoryBlock& bytes)
{
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

int pngBitDepth (const juce::MemoryBlock& bytes)
{
    // IHDR follows the 8-byte signature and the chunk's length and type
    if (bytes.getSize() < 26)
        return -1;
    return static_cast<unsigned char> (bytes[24]);
}

bool isKnobStrip (const Entry& e) { return e.recipe.rfind ("knob:", 0) == 0; }
} // namespace

TEST (ArtManifest, ListsEveryAssetOnceWithConsistentGeometry)
{
    std::set<std::string> seen;
    ASSERT_GT (manifest().size(), 150u);
    for (const auto& e : manifest())
    {
        EXPECT_TRUE (seen.insert (e.name).second) << e.name << " is listed twice";
        const std::regex ending ("_(png|jpg|svg|ttf|ttc)$");
        std::smatch m;
        ASSERT_TRUE (std::regex_search (e.name, m, ending)) << e.name;
        EXPECT_EQ (m[1].str(), e.kind) << e.name;
        if (e.kind == "ttf" || e.kind == "ttc")
            continue;
        EXPECT_EQ (e.width, e.frameW) << e.name;
        EXPECT_EQ (e.height, e.frames * e.frameH) << e.name;
    }
}

TEST (ArtManifest, EveryPictureIsEmbeddedDecodesAndHasItsSize)
{
    int checked = 0;
    for (const auto& e : manifest())
    {
        if (e.owner != "art" || e.kind == "svg")
            continue;
        SCOPED_TRACE (e.name);
        const auto bytes = bytesOf (e);
        ASSERT_GT (bytes.getSize(), 0u) << "not embedded";
        const auto image = decode (bytes);
        ASSERT_TRUE (image.isValid()) << "does not decode";
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        if (e.kind == "png")
        {
            EXPECT_LE (pngBitDepth (bytes), 8) << "16-bit channels";
            EXPECT_EQ (image.hasAlphaChannel(), e.alpha) << "alpha where the manifest says "
                                                        << (e.alpha ? "yes" : "no");
        }
        ++checked;
    }
    EXPECT_GT (checked, 100);
}

TEST (ArtManifest, EverySvgIsEmbeddedAndParsesWithItsViewBox)
{
    for (const auto& e : manifest())
    {
        if (e.owner != "art" || e.kind != "svg")
            continue;
        SCOPED_TRACE (e.name);
        const auto bytes = bytesOf (e);
        ASSERT_GT (bytes.getSize(), 0u) << "not embedded";
        const auto xml = juce::parseXML (bytes.toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        const auto box = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), " ,", "");
        ASSERT_EQ (box.size(), 4);
        EXPECT_NEAR (box[2].getDoubleValue(), e.width, 1e-6);
        EXPECT_NEAR (box[3].getDoubleValue(), e.height, 1e-6);
    }
}

TEST (ArtManifest, SameAsEntriesHoldTheSamePicture)
{
    for (const auto& e : manifest())
    {
        if (e.sameAs.empty())
            continue;
        const auto a = kx::findResource (e.name), b = kx::findResource (e.sameAs);
        ASSERT_TRUE (a && b) << e.name;
        EXPECT_EQ (a.size, b.size) << e.name;
        EXPECT_EQ (std::memcmp (a.data, b.data, a.size), 0) << e.name;
    }
}

TEST (ArtManifest, EveryFontIsEmbeddedAndLoads)
{
    for (const auto& e : manifest())
    {
        if (e.kind != "ttf" && e.kind != "ttc")
            continue;
        SCOPED_TRACE (e.name);
        const auto r = kx::findResource (e.name);
        ASSERT_TRUE (r) << "not embedded";
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (r.data, r.size), nullptr);
    }
}

// Nothing embedded under a picture or font name is missing from the manifest, and
// nothing the manifest lists is missing from the program.
TEST (ArtManifest, RegisteredPicturesAndFontsAreExactlyTheManifest)
{
    const auto listed = manifestNames();
    std::set<std::string> registered;
    const std::regex assetName (".*_(png|jpg|svg|ttf|ttc|otf)$");
    for (const auto& name : kx::getResourceNames())
        if (std::regex_match (name, assetName))
            registered.insert (name);
    EXPECT_EQ (registered, listed);
    EXPECT_FALSE (kx::findResource ("no_such_picture_png"));
}

// Knob frames: the alpha centroid stays put from frame to frame (the knob turns about
// its own centre; the constant drop shadow moves every frame's centroid alike), and
// the painted pointer sweeps -150 .. +150 degrees in equal steps. The pointer is found
// as what moves: where a frame's brightness differs most from the mean of all frames.
TEST (ArtManifest, KnobFilmstripsTurnAboutTheirCentreOverTheirRange)
{
    for (const auto& e : manifest())
    {
        if (! isKnobStrip (e))
            continue;
        SCOPED_TRACE (e.name);
        const auto image = decode (bytesOf (e)).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (image.isValid());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const int w = e.frameW, h = e.frameH, n = e.frames;
        const double cx0 = w / 2.0, cy0 = h / 2.0;

        std::vector<float> luma ((size_t) (w * h * n));
        std::vector<double> meanLuma ((size_t) (w * h), 0.0);
        std::vector<juce::Point<double>> centroids;
        for (int f = 0; f < n; ++f)
        {
            double sa = 0, sx = 0, sy = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto c = pixels.getPixelColour (x, f * h + y);
                    const double a = c.getFloatAlpha();
                    sa += a;
                    sx += a * (x + 0.5);
                    sy += a * (y + 0.5);
                    // colours are premultiplied: brightness as seen over black
                    const float l = (0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue()) / 255.0f;
                    luma[(size_t) ((f * h + y) * w + x)] = l;
                    meanLuma[(size_t) (y * w + x)] += l / n;
                }
            ASSERT_GT (sa, 0.0) << "empty frame " << f;
            centroids.push_back ({ sx / sa, sy / sa });
        }

        juce::Point<double> mean;
        for (auto c : centroids)
            mean += c / (double) centroids.size();
        for (size_t f = 0; f < centroids.size(); ++f)
            EXPECT_LT (centroids[f].getDistanceFrom (mean), 0.75) << "frame " << f;
        // the shadow falls to the lower right, a little off the axis, never far
        EXPECT_LT (mean.getDistanceFrom ({ cx0, cy0 }), 0.08 * w);

        std::vector<double> angles;
        for (int f = 0; f < n; ++f)
        {
            double s = 0, c = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const double dx = x + 0.5 - cx0, dy = y + 0.5 - cy0;
                    const double r = std::hypot (dx, dy);
                    if (r < 0.05 * w || r > 0.3 * w)
                        continue;
                    const double d = luma[(size_t) ((f * h + y) * w + x)] - meanLuma[(size_t) (y * w + x)];
                    const double phi = std::atan2 (dx, -dy); // clockwise from straight up
                    const double weight = d * d * d * d; // the moving pointer, not the faint smear of it in the mean
                    s += weight * std::sin (phi);
                    c += weight * std::cos (phi);
                }
            angles.push_back (std::atan2 (s, c) * 180.0 / juce::MathConstants<double>::pi);
        }
        for (int f = 0; f < n; ++f)
            EXPECT_NEAR (angles[(size_t) f], -150.0 + 300.0 * f / (n - 1), 4.0) << "frame " << f;
        for (int f = 1; f < n; ++f)
            EXPECT_NEAR (angles[(size_t) f] - angles[(size_t) f - 1], 300.0 / (n - 1), 1.0) << "step to frame " << f;
    }
}

// Every picture, icon or font name that the program's code passes to a lookup
// must be one the manifest lists, so no screen draws a missing picture.
TEST (ArtManifest, EveryNameTheCodeLooksUpIsListed)
{
    const auto names = manifestNames();
    const juce::File root (KX_SOURCE_DIR);
    // whole resource names ("amp_knob_png"), not the endings the lookups append ("_off_svg")
    const std::regex literal ("\"([A-Za-z0-9][A-Za-z0-9_]*_(png|jpg|svg|ttf|ttc))\"");
    // SVG buttons name a base that the button completes with "_svg", "_off_svg", "_hover_svg", "_on_svg"
    const std::regex svgButton ("SvgButton(WithBlinking)?\\s*(\\(|\\{)\\s*\"[^\"]*\"\\s*,\\s*\"([A-Za-z0-9_]+)\"");
    const std::regex lookup ("(loadImageAsset|loadCoreImageAsset|loadTunerImage|loadMetronomeImage)\\s*\\(\\s*\"([A-Za-z0-9_]+)\"");
    const std::set<std::string> coreAliases { "SettingsLogo", "MainMenu", "info", "TunerBackground", "TunerArrow",
                                              "TunerDelete", "TunerDropdown", "TunerUpDownArrow", "TunerMuteButton",
                                              "up_normal", "up_hover", "up_down", "down_normal", "down_hover",
                                              "down_down", "tuner_button_off", "tuner_button_on", "metronome",
                                              "metronome_hover", "metronome_active_right", "metronome_active_left",
                                              "FaderHandle", "FaderHoverHandle" };
    int files = 0;
    for (const auto* folder : { "editor", "modules", "app", "resources" })
    {
        for (const auto& f : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            if (f.getFullPathName().contains ("/tests/"))
                continue;
            ++files;
            const auto text = f.loadFileAsString().toStdString();
            for (std::sregex_iterator it (text.begin(), text.end(), literal), end; it != end; ++it)
                EXPECT_EQ (names.count ((*it)[1].str()), 1u) << (*it)[1].str() << " in " << f.getFileName();
            for (std::sregex_iterator it (text.begin(), text.end(), svgButton), end; it != end; ++it)
            {
                const auto base = (*it)[3].str();
                EXPECT_TRUE (names.count (base + "_svg") + names.count (base + "_off_svg") > 0)
                    << "SVG button " << base << " in " << f.getFileName();
            }
            for (std::sregex_iterator it (text.begin(), text.end(), lookup), end; it != end; ++it)
            {
                const auto asset = (*it)[2].str();
                if (coreAliases.count (asset) != 0)
                    continue;
                EXPECT_TRUE (names.count (asset + "_png") + names.count (asset + "_jpg") == 1)
                    << asset << " in " << f.getFileName();
            }
        }
    }
    EXPECT_GT (files, 0);
}

namespace
{
juce::Image picture (const char* name)
{
    Entry e;
    e.name = name;
    return decode (bytesOf (e)).convertedToFormat (juce::Image::ARGB);
}

bool isCream (juce::Colour c)
{
    return c.getRed() > 190 && c.getRed() - c.getBlue() > 25; // warm: no chrome
}
} // namespace

TEST (ArtPictures, HeadFaceShowsADarkLampAndNoScaleTickAboveThePanelEdge)
{
    const auto face = picture ("amp_png");
    ASSERT_TRUE (face.isValid());
    // Under the power lamp (221, 950, 84 x 84) the face holds the unlit jewel:
    // dark red, so that the lamp goes dark instead of vanishing with POWER off.
    const auto jewel = face.getPixelAt (263, 992);
    EXPECT_GT (jewel.getRed(), jewel.getGreen() + 25);
    EXPECT_LT (jewel.getRed(), 140);
    // The control panel's top edge (the dark band and the chrome line, rows
    // 716-740) carries no tick of the Gain knob's scale.
    int cream = 0;
    for (int y = 716; y < 741; ++y)
        for (int x = 950; x < 1210; ++x)
            cream += isCream (face.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_EQ (cream, 0);
}

TEST (ArtPictures, NoteLettersSitOverTheZeroCentMark)
{
    // The tuner draws a note picture from 0.3 of its width left of the display's
    // centre; the 0-cent mark lies 0.039 of that width right of the centre.
    for (const char* name : { "E_png", "A_png", "Asharp_png" })
    {
        const auto note = picture (name);
        ASSERT_TRUE (note.isValid()) << name;
        // The letter's ink: the columns lit in its lower half, left of any sharp sign.
        int left = note.getWidth(), right = -1;
        for (int x = 0; x < note.getWidth(); ++x)
            for (int y = note.getHeight() * 3 / 4; y < note.getHeight(); ++y)
                if (note.getPixelAt (x, y).getAlpha() > 128)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        EXPECT_NEAR ((left + right) / 2.0, 0.339 * note.getWidth(), 3.0) << name;
    }
}
