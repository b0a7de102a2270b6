#!/usr/bin/env bash
# Every test once more, built with AddressSanitizer and UndefinedBehaviorSanitizer (asan preset:
# build-asan/, Debug, warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/test.sh --preset asan
