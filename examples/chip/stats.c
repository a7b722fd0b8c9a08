/* Prints the count, sum, smallest and largest of the squares of 3..12,
   gathered in a local structure of main through a pointer. sdcc writes
   main's locals at (IX-n) and makes the pointer from SP: the two reach the
   same bytes only when the displacement is signed, as on the Z80 chip. */
void bdos_putc(char c);

struct stats {
    unsigned count, sum, smallest, largest;
};

static void add(struct stats *s, unsigned v)
{
    s->count++;
    s->sum += v;
    if (v < s->smallest)
        s->smallest = v;
    if (v > s->largest)
        s->largest = v;
}

static void puts_(const char *s)
{
    while (*s)
        bdos_putc(*s++);
}

static void putu(unsigned v)
{
    char digits[6];
    unsigned char n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        bdos_putc(digits[--n]);
}

int main(void)
{
    struct stats st;
    unsigned char i;
    st.count = 0;
    st.sum = 0;
    st.smallest = 0xFFFF;
    st.largest = 0;
    for (i = 3; i <= 12; i++)
        add(&st, (unsigned)i * i);
    puts_("count ");
    putu(st.count);
    puts_(", sum ");
    putu(st.sum);
    puts_(", smallest ");
    putu(st.smallest);
    puts_(", largest ");
    putu(st.largest);
    puts_("\r\n");
    return 0;
}
