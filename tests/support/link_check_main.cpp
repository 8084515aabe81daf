// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The program a link check builds: it runs nothing, it only has to link.
int main() {
    return 0;
}
