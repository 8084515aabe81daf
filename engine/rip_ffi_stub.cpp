// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine library exports nothing yet.
