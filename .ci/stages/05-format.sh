# The sources as .clang-format states the style: a change that does not
# keep it fails here, before anything is built.
command -v clang-format >/dev/null || need_packages clang-format
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
echo "clang-format: $(git ls-files '*.cpp' '*.hpp' | wc -l) files as .clang-format states"
