# Sourced by the tests of what is installed and packaged. read_tools BUILD
# reads the list of the tools that the build folder BUILD holds (tools.txt:
# a tool a line, its name and then its other names) into
#   tools     every name a program is installed under, the others included;
#   pages     the tools' own names, each with a manual page of its own;
#   alias_of  for each other name, the tool it is another name of.
read_tools() {
  local name others other
  tools=() pages=()
  declare -gA alias_of=()
  [ -f "$1/tools.txt" ] || { echo "FAIL $1 holds no list of the tools (tools.txt)"; exit 1; }
  while read -r name others; do
    tools+=("$name")
    pages+=("$name")
    for other in $others; do
      tools+=("$other")
      alias_of[$other]=$name
    done
  done < "$1/tools.txt"
}
