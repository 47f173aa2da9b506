#!/usr/bin/perl
# Sums the self cost (instructions) of a callgrind output file by object, or, with -f OBJECT, by
# function of the objects whose path contains OBJECT. Callgrind's own annotate tool gives
# inclusive and self costs by function; this only adds them up by shared object, so that the
# library's own code, the program's, the VM stand-in's and Mesa's can be told apart.
#
#   cgsum.pl callgrind.out.N              object<TAB>instructions, most first
#   cgsum.pl -f libglesrender callgrind.out.N
#   cgsum.pl -s callgrind.out.N...       per file: label<TAB>total<TAB>library<TAB>program, where
#                                        label is the dump's client-request text, library the
#                                        objects named libglesrender and program the executable
use strict;
use warnings;

my $byFunction;
if (@ARGV && $ARGV[0] eq '-f') { shift; $byFunction = shift; }
if (@ARGV && $ARGV[0] eq '-s') {
    shift;
    for my $file (@ARGV) {
        my ($label, $program) = ('?', '?');
        open my $in, '<', $file or die "cgsum: $file: $!";
        while (my $l = <$in>) {
            $label = $1 if $l =~ /^desc: Trigger: Client Request: (.*)$/;
            $program = $1 if $l =~ /^cmd:\s+(\S+)/;
            last if $l =~ /^(fn|ob)=/;
        }
        close $in;
        my %by = objects($file);
        my ($total, $library, $own) = (0, 0, 0);
        for my $o (keys %by) {
            $total += $by{$o};
            $library += $by{$o} if $o =~ /libglesrender/;
            $own += $by{$o} if $o eq $program;
        }
        print "$label\t$total\t$library\t$own\n";
    }
    exit 0;
}
my %cost = $byFunction ? functions($byFunction, @ARGV) : objects(@ARGV);
for my $k (sort { $cost{$b} <=> $cost{$a} } keys %cost) { printf "%s\t%d\n", $k, $cost{$k}; }
exit 0;

sub objects { return sums(undef, @_); }
sub functions { my $object = shift; return sums($object, @_); }

sub sums {
    my ($byFunction, @files) = @_;
my %names;   # "ob"/"fn" id -> name
my %cost;
my ($ob, $fn) = ('?', '?');
my $positions = 1;
my $skip = 0;
local @ARGV = @files;
while (my $line = <>) {
    chomp $line;
    if ($line =~ /^positions:\s*(.*)/) { my @p = split ' ', $1; $positions = scalar @p; next; }
    if ($line =~ /^(ob|fn|fl|fi|fe|cob|cfn|cfi|cfl)=(?:\((\d+)\))?\s*(.*)$/) {
        my ($kind, $id, $name) = ($1, $2, $3);
        my $space = $kind =~ /ob$/ ? 'ob' : $kind =~ /fn$/ ? 'fn' : 'fl';
        if (defined $id) {
            if ($name ne '') { $names{"$space$id"} = $name; } else { $name = $names{"$space$id"} // "?$id"; }
        }
        $ob = $name if $kind eq 'ob';
        $fn = $name if $kind eq 'fn';
        next;
    }
    if ($line =~ /^calls=/) { $skip = 1; next; }
    if ($line =~ /^[0-9+\-*]/) {
        if ($skip) { $skip = 0; next; }
        my @f = split ' ', $line;
        my $ir = $f[$positions] // 0;
        if (defined $byFunction) {
            $cost{$fn} += $ir if index($ob, $byFunction) >= 0;
        } else {
            $cost{$ob} += $ir;
        }
    }
}
return %cost;
}
