// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "support/cmyk_test_profile.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <lcms2.h>
#include <stdexcept>

namespace vesk::test {

namespace {

// Builds a CMYK profile in memory by sampling two small colour formulas into lookup tables. The
// sampler callbacks do the device arithmetic in sRGB and use a pair of lcms transforms to get to
// and from Lab. Those transforms must live until both tables are sampled; afterwards the tables
// stand alone. The two formulas undo each other for colours inside sRGB, apart from rounding and
// the interpolation between table nodes.
constexpr double kGreyReplacement = 0.8;

struct Conversions {
    cmsHTRANSFORM rgbToLab;
    cmsHTRANSFORM labToRgb;
};

// Ink runs from 0 for none to 65535 for full. Full black makes the factor 0, so the result is
// black whatever the other three inks are.
int deviceToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* conversions = static_cast<const Conversions*>(cargo);
    const double black = 1.0 - in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = (1.0 - in[i] / 65535.0) * black;
    }
    cmsCIELab lab;
    cmsDoTransform(conversions->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A zero return would make lcms stop the sampling.
    return TRUE;
}

int labToDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* conversions = static_cast<const Conversions*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(conversions->labToRgb, &lab, rgb, 1);
    // Many Lab nodes lie outside sRGB and come back below 0 or above 1, which would give ink
    // amounts out of range.
    for (double& channel : rgb) {
        channel = std::clamp(channel, 0.0, 1.0);
    }
    // For a mid grey of 0.5 in each channel, k is 0.5 * 0.8 = 0.4 and each ink is 1 - 0.5 / 0.6,
    // about 0.17. deviceToLab turns that back into 0.83 * 0.6 = 0.5.
    const double k = (1.0 - std::max({rgb[0], rgb[1], rgb[2]})) * kGreyReplacement;
    for (int i = 0; i < 3; ++i) {
        // With a replacement of 0.8, k stays at or below 0.8; the test guards the division should
        // the constant be raised to 1.
        const double ink = k >= 1.0 ? 0.0 : 1.0 - rgb[i] / (1.0 - k);
        // The cast cuts off the fraction, so adding 0.5 rounds to the nearest step.
        out[i] = static_cast<cmsUInt16Number>(std::clamp(ink, 0.0, 1.0) * 65535.0 + 0.5);
    }
    out[3] = static_cast<cmsUInt16Number>(k * 65535.0 + 0.5);
    return TRUE;
}

// Identity curves around one sampled table, the shape a version 4 lookup tag takes.
cmsPipeline* sampledTable(cmsUInt32Number grid, cmsUInt32Number inputs, cmsUInt32Number outputs,
                          cmsSAMPLER16 sampler, Conversions& conversions) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, grid, inputs, outputs, nullptr);
    // Calls the sampler once per node, 9^4 = 6561 times for the device table and 17^3 = 4913 for
    // the Lab one. The conversions are not used after this call.
    cmsStageSampleCLut16bit(table, sampler, &conversions, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, outputs, nullptr));
    return pipeline;
}

// Takes over the profile and closes it, so the caller must not use the handle again. The first
// save, without a buffer, only reports the size needed.
std::vector<std::uint8_t> saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

std::vector<std::uint8_t> cmykTestProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Conversions conversions{
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    if (conversions.rgbToLab == nullptr || conversions.labToRgb == nullptr) {
        throw std::runtime_error("The test profile's conversions could not be made.");
    }

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Set before the tags, because cmsWriteTag chooses the stored form of a tag by the profile's
    // version.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test film CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* toLab = sampledTable(9, 4, 3, deviceToLab, conversions);
    cmsPipeline* toDevice = sampledTable(17, 3, 4, labToDevice, conversions);
    // Every intent reads the same tables.
    for (const cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}) {
        // cmsWriteTag keeps its own copy, so one pipeline can go under three tags and still be
        // freed below.
        cmsWriteTag(profile, tag, toLab);
    }
    for (const cmsTagSignature tag : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}) {
        cmsWriteTag(profile, tag, toDevice);
    }
    cmsPipelineFree(toLab);
    cmsPipelineFree(toDevice);
    cmsDeleteTransform(conversions.rgbToLab);
    cmsDeleteTransform(conversions.labToRgb);
    return saved(profile);
}

bool writeCmykTestProfile(const std::string& path) {
    return write(path, cmykTestProfile());
}

bool writeRgbTestProfile(const std::string& path) {
    return write(path, saved(cmsCreate_sRGBProfile()));
}

}  // namespace vesk::test
