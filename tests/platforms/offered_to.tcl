# Whether Pd's own package manager offers a package to each of the given hosts, decided
# by its own code: architecture_match and the CPU substitution table, read from the
# tcl/pd_deken.tcl of Pd's source.
#   tclsh offered_to.tcl PD_DEKEN_TCL PACKAGE_FILE_NAME OS-CPU...
# prints "OS-CPU 1" (offered) or "OS-CPU 0" per host, the CPU as Pd's core reports it.
lassign $argv deken_tcl package
set f [open $deken_tcl]
set text [read $f]
close $f

namespace eval ::deken {}
foreach line [split $text "\n"] {
    if {[regexp {^(array )?set ::deken::architecture_(substitutes|normalize)[ (]} $line]} {
        eval $line
    }
}
if {![regexp {\nproc ::deken::architecture_match \{archs\} \{.*?\n\}\n} $text match]} {
    error "no architecture_match in $deken_tcl"
}
eval $match
set ::deken::searchtype objects
set ::deken::userplatform ""
set ::deken::platform(floatsize) 32
set ::deken::platform(bits) 64

# The platforms a package names: each "(OS-CPU-FLOATSIZE)" of its file name.
set archs {}
foreach {_ arch} [regexp -all -inline {\(([^()]*)\)} [file tail $package]] {
    lappend archs $arch
}
foreach host [lrange $argv 2 end] {
    lassign [split $host -] ::deken::platform(os) ::deken::platform(machine)
    puts "$host [::deken::architecture_match $archs]"
}
