// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk_icc_gen [--cmy] OUT: writes "Vesk Film CMYK", a CMYK output profile for film printing,
// to OUT; with --cmy "Vesk Film CMY", the same inks without black.
//
// The device model is a plain subtractive one: each ink absorbs its complement of sRGB, black
// darkens all three, and the separation replaces 80 % of the grey component with black. Both
// directions are sampled into lookup tables that every rendering intent shares. The
// creation date is fixed, so the same build writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lcms2.h>
#include <utility>
#include <vector>

namespace {

constexpr double kGreyReplacement = 0.8;
constexpr cmsUInt32Number kDeviceGrid = 9;  // CMYK -> Lab
constexpr cmsUInt32Number kPcsGrid = 17;    // Lab -> CMYK

struct Transforms {
    cmsHTRANSFORM rgbToLab;
    cmsHTRANSFORM labToRgb;
    cmsUInt32Number inks;  // 4 with black, 3 without
};

// Device to PCS: the ink coverage (0..1) as the Lab colour it prints.
int sampleDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* transforms = static_cast<const Transforms*>(cargo);
    const double k = transforms->inks == 4 ? in[3] / 65535.0 : 0.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = (1.0 - in[i] / 65535.0) * (1.0 - k);
    }
    cmsCIELab lab;
    cmsDoTransform(transforms->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// PCS to device: the separation of a Lab colour, with grey component replacement.
int samplePcs(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* transforms = static_cast<const Transforms*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(transforms->labToRgb, &lab, rgb, 1);
    for (double& channel : rgb) {
        channel = std::clamp(channel, 0.0, 1.0);
    }
    const double darkest = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    const double k = transforms->inks == 4 ? darkest * kGreyReplacement : 0.0;
    for (int i = 0; i < 3; ++i) {
        const double c = k >= 1.0 ? 0.0 : 1.0 - rgb[i] / (1.0 - k);
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(c, 0.0, 1.0) * 65535.0));
    }
    if (transforms->inks == 4) {
        out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535.0));
    }
    return TRUE;
}

cmsPipeline* sampled(cmsUInt32Number grid, cmsUInt32Number inputs, cmsUInt32Number outputs,
                     cmsSAMPLER16 sampler, Transforms* transforms) {
    // The table between identity curves: the shape a lutAtoB or lutBtoA tag holds.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, grid, inputs, outputs, nullptr);
    const bool ok = pipeline != nullptr && table != nullptr &&
                    cmsStageSampleCLut16bit(table, sampler, transforms, 0) &&
                    cmsPipelineInsertStage(pipeline, cmsAT_END,
                                           cmsStageAllocToneCurves(nullptr, inputs, nullptr)) &&
                    cmsPipelineInsertStage(pipeline, cmsAT_END, table) &&
                    cmsPipelineInsertStage(pipeline, cmsAT_END,
                                           cmsStageAllocToneCurves(nullptr, outputs, nullptr));
    if (!ok) {
        if (pipeline != nullptr) {
            cmsPipelineFree(pipeline);
        }
        return nullptr;
    }
    return pipeline;
}

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok =
        mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

std::vector<unsigned char> saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size)) {
        return {};
    }
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
        return {};
    }
    return bytes;
}

std::vector<unsigned char> buildProfile(bool black) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Transforms transforms{
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
        black ? 4u : 3u,
    };
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, black ? cmsSigCmykData : cmsSigCmyData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsPipeline* toPcs = sampled(kDeviceGrid, transforms.inks, 3, sampleDevice, &transforms);
    cmsPipeline* toDevice = sampled(kPcsGrid, 3, transforms.inks, samplePcs, &transforms);
    bool ok =
        transforms.rgbToLab != nullptr && transforms.labToRgb != nullptr && toPcs != nullptr &&
        toDevice != nullptr &&
        setText(profile, cmsSigProfileDescriptionTag, black ? "Vesk Film CMYK" : "Vesk Film CMY") &&
        setText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    ok = ok && cmsWriteTag(profile, cmsSigAToB0Tag, toPcs) &&
         cmsWriteTag(profile, cmsSigBToA0Tag, toDevice);
    // The other intents share the perceptual tables.
    for (const auto& [linked, target] :
         {std::pair{cmsSigAToB1Tag, cmsSigAToB0Tag}, std::pair{cmsSigAToB2Tag, cmsSigAToB0Tag},
          std::pair{cmsSigBToA1Tag, cmsSigBToA0Tag}, std::pair{cmsSigBToA2Tag, cmsSigBToA0Tag}}) {
        ok = ok && cmsLinkTag(profile, linked, target);
    }
    std::vector<unsigned char> bytes = ok ? saved(profile) : std::vector<unsigned char>();
    cmsPipelineFree(toPcs);
    cmsPipelineFree(toDevice);
    cmsCloseProfile(profile);
    cmsDeleteTransform(transforms.rgbToLab);
    cmsDeleteTransform(transforms.labToRgb);
    if (bytes.size() < 128) {
        return {};
    }
    // The header's creation date (bytes 24..35, big-endian year, month, day, hour, minute,
    // second): fixed, then the profile is written once more so lcms keeps the header whole.
    const unsigned char date[12] = {0x07, 0xea, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, date, sizeof date);
    cmsHPROFILE reread =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (reread == nullptr) {
        return {};
    }
    bytes = saved(reread);
    cmsCloseProfile(reread);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cmy = argc == 3 && std::strcmp(argv[1], "--cmy") == 0;
    if (argc != 2 && !cmy) {
        std::fprintf(stderr, "usage: vesk_icc_gen [--cmy] OUT\n");
        return 64;
    }
    const char* path = argv[argc - 1];
    const std::vector<unsigned char> bytes = buildProfile(!cmy);
    if (bytes.empty()) {
        std::fprintf(stderr, "vesk_icc_gen: the profile could not be built\n");
        return 1;
    }
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "vesk_icc_gen: %s could not be written\n", path);
        return 1;
    }
    return 0;
}
