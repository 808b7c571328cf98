# Shared start of the LibreOffice interop scripts (sourced): the tool that reads and writes our files,
# scratch folders removed on exit, and `office` running LibreOffice headless on its own profile. Ends the
# calling script early (success) when soffice is not installed.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VG_BUILD_DIR:-$root/build}"
tool="$build/bench/interop_workbook_files"
command -v soffice >/dev/null || { echo "soffice not found; skipped"; exit 0; }
[ -x "$tool" ] || { echo "build first: $tool is missing"; exit 1; }
work="$(mktemp -d)"
profile="$(mktemp -d)"
trap 'rm -rf "$work" "$profile"' EXIT
office() { soffice -env:UserInstallation="file://$profile" --headless "$@" >/dev/null 2>&1; }
