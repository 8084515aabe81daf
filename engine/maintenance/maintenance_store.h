// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace vesk::engine::output {

// What automatic head cleaning keeps for one printer.
struct PrinterMaintenance {
    // Hours between timed cleanings; 0 turns them off.
    double timedCleaningHours = 0;
    // White-ink area after which the heads are cleaned, in mm²; 0 turns it off.
    int autoCleanWhiteAreaMM2 = 0;
    // White-ink area printed since the last successful cleaning, in mm².
    double whiteAreaSinceCleaningMM2 = 0;

    bool operator==(const PrinterMaintenance&) const = default;
};

// The maintenance state of every printer, kept in one file of the user root so that the next
// controller over the same root starts from it. Thread-safe.
class MaintenanceStore {
public:
    static constexpr double kMaxHours = 100'000;
    static constexpr int kMaxAreaMM2 = 100'000'000;

    explicit MaintenanceStore(std::filesystem::path file);

    // A printer never stored gets `fallback`.
    PrinterMaintenance get(const std::string& printer,
                           const PrinterMaintenance& fallback = {}) const;
    // Stores and writes the file; the value is kept for this session even when the file cannot
    // be written.
    void set(const std::string& printer, const PrinterMaintenance& state);

private:
    void load();
    void save() const;

    const std::filesystem::path _file;
    mutable std::mutex _mutex;
    std::map<std::string, PrinterMaintenance> _printers;
};

}  // namespace vesk::engine::output
